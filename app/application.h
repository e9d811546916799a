#pragma once
// One running Calvox: the program shell, the worksheet it drives and the
// model behind the sheets.

#include <cstddef>

#include "app/engine.h"
#include "app/program.h"
#include "console/backend.h"
#include "console/file_services.h"
#include "console/memory.h"
#include "console/signals.h"
#include "sheets/sheet_commands.h"
#include "sheets/worksheet.h"
#include "storage/file_dialog.h"
#include "storage/model_file.h"

namespace calvox {

class Application {
 public:
  explicit Application(Backend& backend, std::size_t memory_budget = Memory::kDefaultBudget);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Program program;
  Worksheet worksheet;
  // Compiler, solvers and model sheets; made after the two above.
  Engine engine{program, worksheet};
  // What every file operation shares (reads and writes stop on the break key).
  FileServices files{&g_break_flag};
  // Block commands, Examine, Reset and Print behind the command menu.
  SheetCommands commands{worksheet, engine.model, program.examine_buffer, files,
                         program.solve_needed};
  // The file-name dialog with the Disk Index, and the storage commands.
  FileDialog dialog{worksheet, files, &program.memory};
  ModelFile storage{dialog, worksheet, engine.model, program.solve_needed};
};

}  // namespace calvox
