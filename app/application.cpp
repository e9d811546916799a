/*
 * Connects the program shell to the worksheet, solver, storage and help of one running
 * application. The shell calls back through the interfaces that Application implements, and each
 * call goes on to the member that owns the work. Start-up reads settings and opens windows; a
 * forced end tries to keep unsaved changes, while quitting does not.
 */
#include "app/application.h"

#include <cstdio>
#include <cstdlib>

#include "app/config.h"
#include "storage/recovery.h"

namespace calvox {

void Application::run(MainCommand command) {
  switch (command) {
    case MainCommand::kEdit: worksheet.edit_field(); break;
    case MainCommand::kInsertRow: commands.blocks.insert_key(); break;
    case MainCommand::kLoad: storage.load_command(); break;
    case MainCommand::kSave: storage.save_command(SaveContent::kModel); break;
    case MainCommand::kOneWindow: worksheet.one_window(); break;
    case MainCommand::kSolve: engine.solve.solve(); break;
    // The worksheet handles the key itself and reports back; only a kSolve answer needs the
    // engine, which the worksheet is not given here.
    case MainCommand::kSheetAction:
      if (worksheet.action() == SheetAction::kSolve) engine.solve.solve();
      break;
    case MainCommand::kCommandMenu: worksheet.command_menu(); break;
    case MainCommand::kSheetMenu: worksheet.sheet_menu(); break;
    case MainCommand::kSwitchWindow: worksheet.switch_window(); break;
    case MainCommand::kLeaveSubsheet: worksheet.leave_subsheet(); break;
    case MainCommand::kOpenSubsheet: worksheet.open_subsheet(); break;
    case MainCommand::kTypeIntoField: worksheet.type_into_field(); break;
    // The program's own.
    case MainCommand::kRefuse:
    case MainCommand::kMoveCursor:
    case MainCommand::kRedraw: break;
  }
}

// Members are built in declaration order: the worksheet borrows parts of program, so program comes
// first. The `*this` references passed to it must not be called during construction, as the
// worksheet and engine do not exist yet.
Application::Application(Backend& backend, std::size_t memory_budget, std::atomic<int>& break_flag)
    : program(backend, *this, *this, memory_budget, break_flag),
      worksheet(program.screen, program.keyboard, program.message, program.status, program.memory,
                program.solve_needed, program.command_in_progress, *this) {
  // The printer is a print file: CALVOX_PRINTER, or LPT1.PRN here.
  commands.printer.device = printer_device_name(std::getenv("CALVOX_PRINTER"));
  program.keyboard.help = [this] { help.run(); };
}

bool Application::read_config() {
  bool colour = program.screen.attrs.colour;
  bool extended = engine.iterative.mode == IterationMode::kExtended;
  // The locals start with the current settings, so one the reader leaves alone keeps its value.
  const bool valid = read_configuration(
      files, {colour, program.status.key_hints, worksheet.windows.plain_lines, extended});
  // Applied even when valid is false; the caller only learns of it from the result.
  program.screen.attrs = Attributes::for_display(colour);
  // With iteration holding kPlain and extended true, the mode becomes kPlain.
  engine.iterative.mode =
      iteration.value_or(extended ? IterationMode::kExtended : IterationMode::kPlain);
  return valid;
}

void Application::keep_unsaved_changes() {
  if (!storage.has_unsaved_changes()) return;
  const RecoveryOutcome kept = write_recovery_file(storage);
  // An empty path means that no file was written, and error then holds the reason.
  if (kept.path.empty())
    program.add_exit_note(
        "calvox: the changes not saved are lost: no recovery file could be "
        "written (" +
        kept.error + ")");
  else
    program.add_exit_note("calvox: the changes not saved are in " + kept.path +
                          " (load it with: calvox " + kept.path + ")");
}

void Application::open_windows() {
  if (worksheet.open_windows()) return;
  program.message.report_out_of_memory();
  // With at least one window open, the message is enough and start-up goes on.
  if (worksheet.windows.current()) return;
  // Not even the first window fits the budget: there is nothing to show or
  // type into, so the program cannot go on. The reason is written once the
  // terminal is restored.
  program.add_exit_note("calvox: the memory budget is too small to open a window");
  program.leave(1);
}

// Quit runs the exit procedures: the screen is left cleared, the cursor home.
void Application::quit() {
  program.screen.clear();
  program.screen.set_write_pos(0, 0);
  program.screen.show_cursor();
  program.leave(0);
}

}  // namespace calvox
