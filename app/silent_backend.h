#pragma once
// The back end of a program instance that has no terminal and no keyboard
// (`calvox --solve`): nothing is shown, nothing sounds, and every key read
// finds Escape.
//
// The program reads a key only to let the user read an error on the message
// line, so each read records the message line as it stands: those are the
// errors the program showed, in its own words.

#include <array>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/message_line.h"

namespace calvox {

class SilentBackend : public Backend {
 public:
  static constexpr KeyWord kEscapeWord = key_word(27, 1);

  void present(const ScreenImage& image) override { message_row_ = image.cells[kMessageRow]; }
  int read_key() override {
    std::string text;
    for (const Cell& c : message_row_) text += cp437_to_utf8(c.ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) errors.push_back(std::move(text));
    return kEscapeWord;
  }
  bool key_available() override { return false; }
  void flush_input() override {}
  void beep(bool) override {}
  bool has_colour() const override { return false; }
  TimeOfDay time_of_day() override { return {}; }

  // The errors shown so far, oldest first.
  std::vector<std::string> errors;

 private:
  std::array<Cell, kScreenCols> message_row_{};  // as last shown
};

}  // namespace calvox
