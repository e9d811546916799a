#pragma once
// The headless back end: keys come from a key script, the screen is the
// in-memory cells, beeps are written as "beep high" or "beep low" lines.
//
// It types each key only when the program reads one, so there is never
// type-ahead. When the script is used up, input ends.

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/key_script.h"
#include "console/signals.h"

namespace calvox {

// The screen as text: "=== screen" and 25 lines, each row's characters as
// UTF-8 with trailing blanks removed; with attrs, "=== attrs" and 25 lines
// of 160 hexadecimal digits.
std::string dump_screen(const ScreenImage& image, bool attrs);

class HeadlessBackend : public Backend {
 public:
  // out receives screen dumps, err the beep lines (either may be null).
  HeadlessBackend(std::vector<ScriptItem> script, std::FILE* out, std::FILE* err,
                  bool attrs = false, std::atomic<int>& break_flag = g_break_flag)
      : script_(std::move(script)), out_(out), err_(err), attrs_(attrs), break_flag_(break_flag) {}

  void present(const ScreenImage& image) override { shown_ = image; }
  int read_key() override;
  bool key_available() override { return false; }
  void flush_input() override {}
  bool input_ended() override { return ended_; }
  void beep(bool high) override;
  bool has_colour() const override { return colour; }
  TimeOfDay time_of_day() override { return clock ? clock() : TimeOfDay{}; }
  void close(const ScreenImage& image) override;

  bool colour = true;
  std::function<TimeOfDay()> clock;

  const ScreenImage& shown() const { return shown_; }
  // Beeps so far: 'H' for high, 'L' for low.
  const std::string& beeps() const { return beeps_; }
  std::size_t keys_left() const { return script_.size() - next_; }
  // The errno of the first screen dump that could not be written whole (a
  // full disk, a file-size limit, a closed output); 0 while none failed.
  int write_error() const { return write_error_; }

 private:
  void print(const ScreenImage& image);

  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  std::FILE* out_;
  std::FILE* err_;
  bool attrs_;
  std::atomic<int>& break_flag_;
  bool ended_ = false;
  bool closed_ = false;
  int write_error_ = 0;
  ScreenImage shown_;
  std::string beeps_;
};

}  // namespace calvox
