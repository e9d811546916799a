#pragma once
// The terminal back end: the screen and keyboard of a real terminal through
// ncursesw.
//
// The 80 x 25 screen is drawn at the top left; a smaller terminal shows a
// notice until it is resized. Code page 437 characters are shown as Unicode
// in a UTF-8 locale and as ASCII stand-ins otherwise. Ctrl-\ is the break
// key (it raises SIGQUIT, whose handler sets the break flag, so it also works
// while a computation runs); Ctrl-C arrives as the control character 3.

#include <memory>

#include "console/backend.h"

namespace calvox {

class TerminalBackend : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  bool open() override;
  void present(const ScreenImage& image) override;
  void invalidate() override;
  int read_key() override;
  bool key_available() override;
  void flush_input() override;
  bool input_ended() override;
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
