#include "app/application.h"

#include <cstdio>
#include <cstdlib>

#include "app/config.h"

namespace calvox {

Application::Application(Backend& backend, std::size_t memory_budget)
    : program(backend, *this, *this, memory_budget),
      worksheet(program.screen, program.keyboard, program.message, program.status,
                program.memory, program.solve_needed, program.command_in_progress, *this) {
  // The printer is a print file: CALVOX_PRINTER, or LPT1.PRN here.
  commands.printer.device = printer_device_name(std::getenv("CALVOX_PRINTER"));
  program.read_config = [this] {
    bool colour = program.screen.attrs.colour;
    const bool valid = read_configuration(
        files, {colour, program.status.key_hints, worksheet.windows.plain_lines});
    program.screen.attrs = Attributes::for_display(colour);
    return valid;
  };
}

void Application::open_windows() {
  if (worksheet.open_windows()) return;
  program.message.report_out_of_memory();
  if (worksheet.windows.current()) return;
  // Not even the first window fits the budget: there is nothing to show or
  // type into, so the program cannot go on. The reason is written once the
  // terminal is restored.
  program.exit = [exit = std::move(program.exit)](int status) {
    std::fputs("calvox: the memory budget is too small to open a window\n", stderr);
    if (exit) exit(status);
  };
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
