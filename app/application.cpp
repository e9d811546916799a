#include "app/application.h"

#include <cstdio>
#include <cstdlib>

namespace calvox {

Application::Application(Backend& backend, std::size_t memory_budget)
    : program(backend, memory_budget),
      worksheet(program.screen, program.keyboard, program.message, program.status,
                program.memory, program.solve_needed, program.command_in_progress) {
  Program& p = program;
  Worksheet& w = worksheet;
  p.startup.open_windows = [&p, &w] {
    if (w.open_windows()) return;
    p.message.report_out_of_memory();
    if (w.windows.current()) return;
    // Not even the first window fits the budget: there is nothing to show or
    // type into, so the program cannot go on. The reason is written once the
    // terminal is restored.
    p.exit = [exit = std::move(p.exit)](int status) {
      std::fputs("calvox: the memory budget is too small to open a window\n", stderr);
      if (exit) exit(status);
    };
    p.leave(1);
  };
  Dispatch& d = p.dispatch;
  d.cursor_key = [&w](int key) { return w.cursor_key(key); };
  d.place_cursor = [&w] { w.place_cursor(); };
  d.edit_field = [&w] { w.edit_field(); };
  d.redraw_windows = [&w] { w.redraw_windows(); };
  d.one_window = [&w] { w.one_window(); };
  d.action = [&w] { w.action(); };
  d.command_menu = [&w] { w.command_menu(); };
  d.sheet_menu = [&w] { w.sheet_menu(); };
  d.switch_window = [&w] { w.switch_window(); };
  d.leave_subsheet = [&w] { w.leave_subsheet(); };
  d.open_subsheet = [&w] { w.open_subsheet(); };
  d.type_into_field = [&w] { w.type_into_field(); };
  d.insert_row = [this] { commands.blocks.insert_key(); };
  d.load_model = [this] { storage.load_command(); };
  d.save_model = [this] { storage.save_command(SaveContent::kModel); };
  w.commands.load = [this] { storage.load_command(); };
  w.commands.save = [this] { storage.save_command(SaveContent::kModel); };
  w.commands.save_variables = [this] { storage.save_command(SaveContent::kVariables); };
  w.commands.save_units = [this] { storage.save_command(SaveContent::kUnits); };
  w.commands.delete_file = [this] { dialog.delete_file_command(); };
  p.startup.load_model = [this, &p] { storage.load_startup(p.file_name.view()); };
  // The printer is a print file: CALVOX_PRINTER, or LPT1.PRN here.
  commands.printer.device = printer_device_name(std::getenv("CALVOX_PRINTER"));
  // Quit runs the exit procedures: the screen is left cleared, the cursor home.
  w.commands.quit = [&p] {
    p.screen.clear();
    p.screen.set_write_pos(0, 0);
    p.screen.show_cursor();
    p.leave(0);
  };
}

}  // namespace calvox
