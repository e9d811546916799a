#pragma once
// The terminal back end: the screen and keyboard of a real terminal through
// ncursesw.
//
// The 80 x 25 screen is drawn at the top left; a smaller terminal shows a
// notice until it is resized, and there Q quits (input ends, as for a
// termination signal). Code page 437 characters are shown as Unicode in a
// UTF-8 locale and as ASCII stand-ins otherwise. The 16 PC colours become 8
// with bold for intensity where the terminal has only 8, and colour pairs
// are set up as the screen first uses them, so 64 pairs are plenty. The
// cursor, editing and function keys are read in their common xterm, VT220
// and Linux console forms as well as the ones the terminfo entry lists.
// Ctrl-\ is the break key (it raises SIGQUIT, whose handler sets the break
// flag, so it also works while a computation runs); Ctrl-C arrives as the
// control character 3.
//
// open() refuses a terminal type that has no terminfo entry or no cursor
// addressing (TERM unset, unknown, "dumb"), with one line saying why.

#include <memory>

#include "console/backend.h"

namespace calvox {

class TerminalBackend : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  bool open() override;
  std::string open_failure() const override;
  void present(const ScreenImage& image) override;
  void invalidate() override;
  int read_key() override;
  bool key_available() override;
  void flush_input() override;
  bool input_ended() override;
  bool end_is_forced() const override { return true; }
  void beep(bool high) override;
  bool has_colour() const override;
  TimeOfDay time_of_day() override;
  void idle() override;
  void close(const ScreenImage& image) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace calvox
