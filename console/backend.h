#pragma once
// The platform back end: the only way the program reaches the terminal,
// the keyboard, the speaker and the clock.
//
// Two implementations: TerminalBackend (a real terminal through ncursesw)
// and HeadlessBackend (keys from a key script, the screen kept in memory).

#include <array>
#include <cstdint>
#include <string>

#include "console/keys.h"

namespace calvox {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
// The row the hidden hardware cursor is parked on (off the screen).
inline constexpr int kCursorOffRow = 27;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// What the terminal is to show: every cell and the hardware cursor.
struct ScreenImage {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int cursor_col = 0;
  int cursor_row = kCursorOffRow;  // kCursorOffRow: hidden
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Backend {
 public:
  // What read_key returns when there will be no more input (end of the key
  // script, the terminal gone, a termination signal).
  static constexpr int kEndOfInput = -1;

  virtual ~Backend() = default;

  // Sets up the display; called once before anything is shown. False when
  // the display cannot be used.
  virtual bool open() { return true; }
  // Why open() failed, as one line for the user (what is wrong and what to
  // do); empty when there is no display at all to open.
  virtual std::string open_failure() const { return {}; }
  // Makes the terminal show the image (only what changed since the last call).
  virtual void present(const ScreenImage& image) = 0;
  // Forgets what the terminal shows, so the next present writes every cell.
  virtual void invalidate() {}
  // Waits for one keystroke and returns its keyboard word, kBreakWord when
  // the break key is pressed while waiting, or kEndOfInput.
  virtual int read_key() = 0;
  // True when a keystroke is waiting (does not wait).
  virtual bool key_available() = 0;
  // Discards waiting keystrokes.
  virtual void flush_input() = 0;
  // True once input has ended or termination was asked for; the keyboard
  // layer checks it before it reads.
  virtual bool input_ended() { return false; }
  // True when input ended because the program is being ended from outside
  // (a termination signal, the terminal gone, the quit key of the notice a
  // too small terminal shows) rather than because it was used up: changes
  // not saved are then kept in a recovery file.
  virtual bool end_is_forced() const { return false; }
  virtual void beep(bool high) = 0;
  virtual bool has_colour() const = 0;
  virtual TimeOfDay time_of_day() = 0;
  // Sleeps a little while something is polled (the banner's wait).
  virtual void idle() {}
  // The program ends with the image as it left it: restore the terminal.
  virtual void close(const ScreenImage& image) { (void)image; }
};

}  // namespace calvox
