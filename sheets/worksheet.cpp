#include "sheets/worksheet.h"

#include "console/file_services.h"
#include "console/menu_table.h"
#include "console/messages.h"

namespace calvox {

Worksheet::Worksheet(Screen& screen, Keyboard& keyboard, MessageLine& message,
                     StatusLine& status, Memory& memory, bool& solve_needed,
                     bool& command_in_progress)
    : sheets(&memory),
      windows(screen, sheets, &memory),
      editor(screen, keyboard, message),
      menus(screen, keyboard, message),
      entry(windows, editor, message, keyboard, &memory),
      screen_(screen),
      keyboard_(keyboard),
      message_(message),
      status_(status),
      solve_needed_(solve_needed) {
  editor.command_in_progress = &command_in_progress;
  editor.redraw_current_row = [this] { windows.draw_current_row(); };
  menus.on_close = [this] {
    windows.draw_current_row();
    windows.place_cursor();
    redraw_all();
  };
  entry.redraw_status = [this] { draw_status(); };
  status_.compose_left = [this](TextBuffer& out) { return entry.compose_status(out); };
}

bool Worksheet::open_windows() {
  if (!windows.open_first_window(sheets.variable_sheet())) return false;
  return windows.window_command(sheets.rule_sheet().letter) == 0;
}

void Worksheet::report(int result) {
  if (result == 0) return;
  if (result < 0)
    screen_.error_beep();
  else if (result == kMsgOutOfMemory)
    message_.report_out_of_memory();
  else
    message_.show_error_message(result);
}

void Worksheet::show_file_error(int code) {
  message_.set_shown_message(kFileErrorHelpBase + code);
  message_.show_error(TextRef(file_error_text(code)));
}

void Worksheet::run(const std::function<void()>& hook) {
  if (hook)
    hook();
  else
    screen_.error_beep();
}

bool Worksheet::cursor_key(int key) { return windows.cursor_key(key); }

void Worksheet::redraw_all() {
  windows.draw_windows();
  status_.draw_key_hints();
  windows.place_cursor();
}

void Worksheet::one_window() { report(windows.window_command('1')); }

void Worksheet::action() {
  SheetInstance* s = windows.current_sheet();
  if (s && s->descriptor->action)
    s->descriptor->action();
  else
    message_.show_error_message(kMsgNoAction);
}

void Worksheet::switch_window() { report(windows.switch_command()); }

void Worksheet::leave_subsheet() { report(windows.close_subsheet()); }

void Worksheet::open_subsheet() { report(windows.open_subsheet()); }

void Worksheet::window_menu() {
  char c = menus.choice(kWindowMenu);
  if (c == 0) return;
  if (c == '*') {
    screen_.error_beep();
    return;
  }
  report(windows.window_command(c));
}

void Worksheet::sheet_menu() {
  char c = menus.choice(kSheetMenu);
  if (c == 0) return;
  report(windows.select_sheet(c));
}

void Worksheet::command_menu() {
  switch (menus.choice(kCommandMenu)) {
    case 0: break;
    case 'W': window_menu(); break;
    case 'B': run(commands.blank_fields); break;
    case 'C': run(commands.copy_fields); break;
    case 'D': run(commands.delete_rows); break;
    case 'I': run(commands.insert_rows); break;
    case 'M': run(commands.move_rows); break;
    case 'S': storage_menu(); break;
    case 'P': run(commands.print); break;
    case 'E': run(commands.examine); break;
    case 'R': run(commands.reset); break;
    case 'Q':
      if (menus.confirm(kMsgQuit) && commands.quit) commands.quit();
      break;
    case 'V':
      message_.show_info(kMenuVersionText);
      windows.place_cursor();
      keyboard_.read_key_event();
      break;
    default: screen_.error_beep(); break;
  }
}

void Worksheet::storage_menu() {
  switch (menus.choice(kStorageMenu)) {
    case 0: break;
    case 'L': run(commands.load); break;
    case 'S': run(commands.save); break;
    case 'V': run(commands.save_variables); break;
    case 'U': run(commands.save_units); break;
    case 'D': run(commands.delete_file); break;
    default: screen_.error_beep(); break;
  }
}

}  // namespace calvox
