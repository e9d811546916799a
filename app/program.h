#pragma once
// One program instance: everything the running program owns, start-up and
// the main loop.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/keyboard.h"
#include "console/keymap.h"
#include "console/memory.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "console/signals.h"
#include "console/status_line.h"
#include "console/text_buffer.h"

namespace calvox {

// What the main loop hands keys to (console/keymap.h says which key runs
// which command); the owner of the targets implements it.
class Dispatch {
 public:
  // A cursor key on the current window; false when it was not taken.
  virtual bool cursor_key(int key) = 0;
  // Places the hardware cursor and the highlight bar on the current field.
  virtual void place_cursor() = 0;
  virtual void redraw_windows() = 0;  // part of Redraw (Ctrl-L)
  // Runs a main key's command: all but kRefuse, kMoveCursor and kRedraw,
  // which the program does itself.
  virtual void run(MainCommand command) = 0;

 protected:
  ~Dispatch() = default;
};

// Start-up and ending work that belongs to other parts of the program.
class StartUp {
 public:
  // Optional steps, run in this order before the windows open: number
  // formats, sheets, operators and functions, help, cells, files (by default
  // none: the constructors did it all); reading the configuration file,
  // false when it is invalid (by default there is none).
  virtual void initialise() {}
  virtual bool read_config() { return true; }
  // Opens the two windows (variable sheet above, rule sheet below) and draws them.
  virtual void open_windows() = 0;
  // Loads the model named on the command line (the name with its extension).
  virtual void load_named_model(std::string_view file_name) = 0;
  // Merges a unit file named on the command line into the model.
  virtual void merge_unit_file(std::string_view file_name) = 0;
  // Runs when the program is ended from outside (the back end's
  // end_is_forced: a termination signal, the terminal gone, the quit key of
  // the too-small notice), before the terminal is restored.
  virtual void forced_end() {}

 protected:
  ~StartUp() = default;
};

class Program final : private MessageLineHost {
 public:
  // The shared text buffers' capacities.
  static constexpr std::size_t kFileNameCapacity = 200;
  static constexpr std::size_t kExamineCapacity = 200;
  static constexpr std::size_t kPatternCapacity = 80;

  // break_flag is the flag the break key sets; an instance that runs beside
  // others (no terminal, no signals) can have one of its own.
  Program(Backend& backend, Dispatch& dispatch, StartUp& startup,
          std::size_t memory_budget = Memory::kDefaultBudget,
          std::atomic<int>& break_flag = g_break_flag);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Opens the display, shows the banner (when asked), initialises everything,
  // loads the model and then merges each unit file as F3 on it would, or,
  // with neither, waits for the first key. False when the display cannot be
  // opened.
  bool start(const std::optional<std::string>& model, bool banner = true,
             const std::vector<std::string>& unit_files = {});
  // Runs turns until the program leaves; returns the exit status (only when
  // the exit hook returns, as in tests).
  int main_loop();
  // One turn: status line, cursor, clear the message line, read a key, dispatch it.
  void turn();
  // Leaves the program: the screen is handed over as it is, the terminal
  // restored, then the exit hook ends the process.
  void leave(int status);
  bool finished() const { return finished_; }

  // Clears the screen and redraws the windows, the key-hint line and the cursor.
  void redraw();

  Backend& backend;
  std::atomic<int>& break_flag;
  Memory memory;
  Screen screen;
  Keyboard keyboard;
  MessageLine message;
  StatusLine status;

  // The model has changed since the last successful solve ("F9").
  bool solve_needed = false;
  // A key is being handled (false while the main loop waits for one at the top level).
  bool command_in_progress = false;

  // Buffers made once at start-up and reused.
  TextBuffer file_name{kFileNameCapacity};
  TextBuffer examine_buffer{kExamineCapacity};
  TextBuffer pattern{kPatternCapacity};

  // Ends the process (std::exit); tests replace it.
  std::function<void(int status)> exit;

  // A line to write to standard error when the program leaves, once the
  // terminal is restored (where the user's shell shows it).
  void add_exit_note(std::string line) { exit_notes_.push_back(std::move(line)); }

 private:
  void dispatch(int key);
  // ---- MessageLineHost ----
  void place_cursor() override;
  void redraw_status() override { status.draw(solve_needed); }

  Dispatch& dispatch_;
  StartUp& startup_;
  bool finished_ = false;
  int exit_status_ = 0;
  std::vector<std::string> exit_notes_;
};

// The model file name from the command line with the extension "QV" added
// when the name has none.
std::string model_file_name(const std::string& arg);

}  // namespace calvox
