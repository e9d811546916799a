#pragma once
// The worksheet: the sheets, their windows, the field editor, the menus and
// the command menus of one program instance.
//
// The main loop hands it keys through the entries below (cursor keys, Edit,
// typing, "/", "=", ";", "<", ">", "!", F6). Commands that belong to other
// parts of the program (block commands, storage, Examine, Reset, Print,
// Quit) are reached through the CommandHooks it is made with.

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/memory.h"
#include "console/menu.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "sheets/field_entry.h"
#include "sheets/sheet_set.h"
#include "sheets/windows.h"

namespace calvox {

// The version text of the hidden "V" of the command menu.
inline constexpr const char* kMenuVersionText = "Calvox-2/MSC";

// The commands of the command and storage menus that other parts carry out.
class CommandHooks {
 public:
  // Command menu items.
  virtual void blank_fields() = 0;
  virtual void copy_fields() = 0;
  virtual void delete_rows() = 0;
  virtual void insert_rows() = 0;
  virtual void move_rows() = 0;
  virtual void print() = 0;
  virtual void examine() = 0;  // the Examine menu
  virtual void reset() = 0;    // the Reset menu
  // Storage menu items.
  virtual void load() = 0;  // also F3
  virtual void save() = 0;  // also F4
  virtual void save_variables() = 0;
  virtual void save_units() = 0;
  virtual void delete_file() = 0;
  // Ends the program after Quit was confirmed.
  virtual void quit() = 0;

 protected:
  ~CommandHooks() = default;
};

class Worksheet final : private EditingHost {
 public:
  Worksheet(Screen& screen, Keyboard& keyboard, MessageLine& message, StatusLine& status,
            Memory& memory, bool& solve_needed, bool& command_in_progress, CommandHooks& commands);
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  // Shows the variable sheet in the single window, then opens the rule sheet
  // in a second window as the Window command does: variables above, rules
  // below with the cursor. False when out of memory.
  bool open_windows();

  // ---- Main-loop entries ----
  bool cursor_key(int key);
  void place_cursor() { windows.place_cursor(); }
  void edit_field() { entry.edit_current_field(true); }
  void type_into_field() { entry.edit_current_field(false); }
  void redraw_windows() { windows.draw_windows(); }
  void one_window();  // F6
  // "!" (key consumed): the current sheet's action, or kNone after the
  // message that the sheet has none.
  SheetAction action();
  void command_menu();    // "/"
  void sheet_menu();      // "="
  void switch_window();   // ";"
  void leave_subsheet();  // "<"
  void open_subsheet();   // ">" (key consumed)
  void storage_menu();

  // The other window, the current window, the key-hint line and the cursor.
  void redraw_all();
  // Redraws the status line.
  void draw_status() { status_.draw(solve_needed_); }

  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  MessageLine& message() { return message_; }

  // Shows a command's result: -1 the error tone, Msg::kOutOfMemory (with the
  // status line redrawn), another message number as an error.
  void report(const Outcome& result);
  // Shows the text of file error `code` as an error, its help entry with it.
  void show_file_error(int code);
  // A sheet that reads its own keys inside a command (the Disk Index) asks
  // for help on the field under the cursor while it waits for a key, and on
  // the command again once it has one.
  void set_help_on_field(bool on) { command_in_progress_ = !on; }

  SheetSet sheets;
  Windows windows;
  LineEditor editor;
  Menus menus;
  FieldEntry entry;

 private:
  // ---- EditingHost ----
  void redraw_current_row() override { windows.draw_current_row(); }
  void redraw_status() override { draw_status(); }
  std::size_t compose_status(TextBuffer& out) override { return entry.compose_status(out); }
  void menu_closed() override;

  void window_menu();

  Screen& screen_;
  Keyboard& keyboard_;
  MessageLine& message_;
  StatusLine& status_;
  bool& solve_needed_;
  bool& command_in_progress_;
  CommandHooks& commands_;
};

}  // namespace calvox
