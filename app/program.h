#pragma once
// One program instance: everything the running program owns, start-up and
// the main loop.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/keyboard.h"
#include "console/memory.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "console/text_buffer.h"

namespace calvox {

// What the main loop hands keys to. Each entry is filled in by the part of
// the program that owns the target; an empty entry sounds the error tone
// (and consumes the key where the target would have).
struct Dispatch {
  // Offered every special key first (Left, Right, Up, Down, Home, End, PgUp,
  // PgDn, Tab, Back-tab); true when it took the key.
  std::function<bool(int key)> cursor_key;
  // Places the hardware cursor and the highlight bar on the current field.
  std::function<void()> place_cursor;
  std::function<void()> edit_field;       // Edit (F5, Ctrl-E): edit the current field
  std::function<void()> redraw_windows;   // part of Redraw (Ctrl-L)
  std::function<void()> insert_row;       // Ins
  std::function<void()> load_model;       // F3
  std::function<void()> save_model;       // F4
  std::function<void()> one_window;       // F6
  std::function<void()> solve;            // F9
  std::function<void()> action;           // "!": the current sheet's action (key consumed)
  std::function<void()> command_menu;     // "/": consumes the key
  std::function<void()> sheet_menu;       // "=": consumes the key
  std::function<void()> switch_window;    // ";" (key consumed afterwards)
  std::function<void()> leave_subsheet;   // "<" (key consumed afterwards)
  std::function<void()> open_subsheet;    // ">" (key consumed)
  // Any other character: start the field editor with the pending character
  // as the first of new content; the editor consumes it.
  std::function<void()> type_into_field;
};

// Start-up work that belongs to other parts of the program, in the order it runs.
struct StartUp {
  // Number formats, sheets, operators and functions, help, cells, files.
  std::function<void()> initialise;
  // Reads the configuration file; false when it is invalid.
  std::function<bool()> read_config;
  // Opens the two windows (variable sheet above, rule sheet below) and draws them.
  std::function<void()> open_windows;
  // Loads the model named on the command line (the name with its extension
  // in file_name). Empty: the name is ignored and start-up goes on as
  // without one.
  std::function<void()> load_model;
};

class Program {
 public:
  // The shared text buffers' capacities.
  static constexpr std::size_t kFileNameCapacity = 200;
  static constexpr std::size_t kExamineCapacity = 200;
  static constexpr std::size_t kPatternCapacity = 80;

  explicit Program(Backend& backend, std::size_t memory_budget = Memory::kDefaultBudget);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Opens the display, shows the banner (when asked), initialises everything
  // and waits for the first key. False when the display cannot be opened.
  bool start(const std::optional<std::string>& model, bool banner = true);
  // Runs turns until the program leaves; returns the exit status (only when
  // the exit hook returns, as in tests).
  int main_loop();
  // One turn: status line, cursor, clear the message line, read a key, dispatch it.
  void turn();
  // Leaves the program: the screen is handed over as it is, the terminal
  // restored, then the exit hook ends the process.
  void leave(int status);
  bool finished() const { return finished_; }

  // The error tone, with the key consumed.
  void reject_key();
  // Clears the screen and redraws the windows, the key-hint line and the cursor.
  void redraw();

  Backend& backend;
  Memory memory;
  Screen screen;
  Keyboard keyboard;
  MessageLine message;
  StatusLine status;

  // 1 while the model has changed since the last successful solve ("F9").
  bool solve_needed = false;
  // 0 while the main loop waits for a key at the top level, 1 while a key is handled.
  bool command_in_progress = false;

  // Buffers made once at start-up and reused.
  TextBuffer file_name{kFileNameCapacity};
  TextBuffer examine_buffer{kExamineCapacity};
  TextBuffer pattern{kPatternCapacity};

  Dispatch dispatch;
  StartUp startup;
  // Ends the process (std::exit); tests replace it.
  std::function<void(int status)> exit;

 private:
  void dispatch_special(int key);
  void dispatch_character(std::uint8_t c);
  void place_cursor();

  bool finished_ = false;
  int exit_status_ = 0;
};

// The model file name from the command line with the extension "QV" added
// when the name has none.
std::string model_file_name(const std::string& arg);

}  // namespace calvox
