/*
 * Joins the sheets, windows, field editor and menus into one worksheet and turns the main loop's
 * keys into calls on them. Window and sheet commands follow one path: a menu or a fixed key gives
 * a letter, Windows carries it out, and report() turns the Outcome into silence, a tone or a
 * message. Block, storage and similar commands go to the CommandHooks instead. The worksheet is
 * also the host that its parts call back for redraws and status text.
 */
#include "sheets/worksheet.h"

#include "console/file_services.h"
#include "console/messages.h"

namespace calvox {

// Members are built in the order the class declares them, whatever the order here: sheets must
// come before windows, and windows and editor before entry, which is made from both.
Worksheet::Worksheet(Screen& screen, Keyboard& keyboard, MessageLine& message, StatusLine& status,
                     Memory& memory, bool& solve_needed, bool& command_in_progress,
                     CommandHooks& commands)
    : sheets(&memory),
      windows(screen, sheets, &memory),
      editor(screen, keyboard, message),
      menus(screen, keyboard, message),
      entry(windows, editor, message, keyboard, &memory),
      screen_(screen),
      keyboard_(keyboard),
      message_(message),
      status_(status),
      solve_needed_(solve_needed),
      command_in_progress_(command_in_progress),
      commands_(commands) {
  editor.command_in_progress = &command_in_progress;
  editor.host = this;
  menus.host = this;
  entry.host = this;
  // The status line belongs to the caller but now points here, so it must not be drawn after the
  // worksheet is gone.
  status_.host = this;
}

void Worksheet::menu_closed() {
  windows.draw_current_row();
  windows.place_cursor();
  redraw_all();
}

// If only the second window cannot be made, the result is false and the variable sheet's window
// stays open.
bool Worksheet::open_windows() {
  if (!windows.open_first_window(sheets.variable_sheet())) return false;
  return windows.window_command(sheets.rule_sheet().letter).ok();
}

void Worksheet::report(const Outcome& result) {
  if (result.ok()) return;
  if (result.tone)
    screen_.error_beep();
  else if (result.message_number() == Msg::kOutOfMemory)
    message_.report_out_of_memory();
  else
    message_.show_error(result.text);
}

void Worksheet::show_file_error(int code) {
  // The number is set first, so it is already in place while show_error runs.
  message_.set_shown_message(kShownFileErrorBase + code);
  message_.show_error(TextRef(file_error_text(code)));
}

// A refused move beeps and still gives true; false means the key, such as Enter or a letter, did
// not move the cursor.
bool Worksheet::cursor_key(int key) { return windows.cursor_key(key); }

void Worksheet::redraw_all() {
  windows.draw_windows();
  status_.draw_key_hints();
  windows.place_cursor();
}

void Worksheet::one_window() { report(windows.window_command('1')); }

SheetAction Worksheet::action() {
  SheetInstance* s = windows.current_sheet();
  if (s && s->descriptor->action != SheetAction::kNone) return s->descriptor->action;
  message_.show_error_message(Msg::kNoAction);
  return SheetAction::kNone;
}

void Worksheet::switch_window() { report(windows.switch_command()); }

void Worksheet::leave_subsheet() { report(windows.close_subsheet()); }

void Worksheet::open_subsheet() { report(windows.open_subsheet()); }

void Worksheet::window_menu() {
  // The items' letters are the Window command's choices: "1" or a sheet letter.
  if (auto item = menus.choose<WindowItem>()) report(windows.window_command(menu_letter(*item)));
}

void Worksheet::sheet_menu() {
  if (auto item = menus.choose<SheetItem>()) report(windows.select_sheet(menu_letter(*item)));
}

void Worksheet::command_menu() {
  const auto item = menus.choose<CommandItem>();
  if (!item) return;
  switch (*item) {
    case CommandItem::kWindow: window_menu(); break;
    case CommandItem::kBlankFields: commands_.blank_fields(); break;
    case CommandItem::kCopyFields: commands_.copy_fields(); break;
    case CommandItem::kDeleteRows: commands_.delete_rows(); break;
    case CommandItem::kInsertRows: commands_.insert_rows(); break;
    case CommandItem::kMoveRows: commands_.move_rows(); break;
    case CommandItem::kStorage: storage_menu(); break;
    case CommandItem::kPrint: commands_.print(); break;
    case CommandItem::kExamine: commands_.examine(); break;
    case CommandItem::kReset: commands_.reset(); break;
    case CommandItem::kQuit:
      if (menus.confirm(Msg::kQuit)) commands_.quit();
      break;
    case CommandItem::kVersion:
      message_.show_info(kMenuVersionText);
      windows.place_cursor();
      // The key is read but not consumed: after "/vx" the x is still pending for the main loop.
      keyboard_.read_key_event();
      break;
  }
}

void Worksheet::storage_menu() {
  // Leaving without an item ends the whole command, as command_menu does not ask again.
  const auto item = menus.choose<StorageItem>();
  if (!item) return;
  switch (*item) {
    case StorageItem::kLoadFile: commands_.load(); break;
    case StorageItem::kSaveModel: commands_.save(); break;
    case StorageItem::kVariableSave: commands_.save_variables(); break;
    case StorageItem::kUnitSave: commands_.save_units(); break;
    case StorageItem::kDeleteFile: commands_.delete_file(); break;
  }
}

}  // namespace calvox
