#pragma once
// One running Calvox: the program shell, the worksheet it drives and the
// model behind the sheets.
//
// The application is what the shell and the worksheet hand their work to:
// the main loop's keys (Dispatch), the start-up steps (StartUp) and the
// commands of the command and storage menus (CommandHooks), each passed on
// to the part that owns it.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/engine.h"
#include "app/help_context.h"
#include "app/program.h"
#include "console/backend.h"
#include "console/data_files.h"
#include "console/file_services.h"
#include "console/help_viewer.h"
#include "console/memory.h"
#include "console/signals.h"
#include "sheets/sheet_commands.h"
#include "sheets/worksheet.h"
#include "storage/file_dialog.h"
#include "storage/model_file.h"

namespace calvox {

class Application final : private Dispatch, private StartUp, private CommandHooks {
 public:
  explicit Application(Backend& backend, std::size_t memory_budget = Memory::kDefaultBudget,
                       std::atomic<int>& break_flag = g_break_flag);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Program program;
  Worksheet worksheet;
  // Compiler, solvers and model sheets; made after the two above.
  Engine engine{program, worksheet};
  // What every file operation shares (reads and writes stop on the break key).
  FileServices files{&program.break_flag};
  // Block commands, Examine, Reset and Print behind the command menu.
  SheetCommands commands{worksheet, engine.model, program.examine_buffer, files,
                         program.solve_needed};
  // The file-name dialog with the Disk Index, and the storage commands.
  FileDialog dialog{worksheet, files, &program.memory};
  ModelFile storage{dialog, worksheet, engine.model, program.solve_needed};
  // Context help, opened by the key-event layer for "?" and F1.
  WorksheetHelpContext help_context{program.keyboard, program.command_in_progress, worksheet.menus,
                                    worksheet.windows, worksheet.sheets};
  HelpViewer help{program.screen, program.keyboard, files, help_context, running_program_path()};
  // --iteration: set before start-up, it wins over the configuration file.
  std::optional<IterationMode> iteration;

 private:
  // ---- Dispatch ----
  bool cursor_key(int key) override { return worksheet.cursor_key(key); }
  void place_cursor() override { worksheet.place_cursor(); }
  void redraw_windows() override { worksheet.redraw_windows(); }
  void run(MainCommand command) override;

  // ---- StartUp ----
  void open_windows() override;
  // What start-up loads is in files already: it is not a change to keep.
  void load_named_model(std::string_view file_name) override {
    storage.load_startup(file_name);
    storage.take_as_saved();
  }
  void merge_unit_file(std::string_view file_name) override {
    storage.merge_startup(file_name);
    storage.take_as_saved();
  }

  bool read_config() override;
  // Ended from outside: changes not saved go to a recovery file, and a note
  // on standard error says where (or why they could not be kept).
  void forced_end() override { keep_unsaved_changes(); }
  void keep_unsaved_changes();

  // ---- CommandHooks ----
  void blank_fields() override { commands.blocks.blank_fields(); }
  void copy_fields() override { commands.blocks.copy_fields(); }
  void delete_rows() override { commands.blocks.delete_rows(); }
  void insert_rows() override { commands.blocks.insert_rows(); }
  void move_rows() override { commands.blocks.move_rows(); }
  void print() override { commands.printer.print(); }
  void examine() override { commands.examine_reset.examine_menu(); }
  void reset() override { commands.examine_reset.reset_menu(); }
  void load() override { storage.load_command(); }
  void save() override { storage.save_command(SaveContent::kModel); }
  void save_variables() override { storage.save_command(SaveContent::kVariables); }
  void save_units() override { storage.save_command(SaveContent::kUnits); }
  void delete_file() override { dialog.delete_file_command(); }
  void quit() override;
};

}  // namespace calvox
