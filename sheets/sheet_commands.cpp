#include "sheets/sheet_commands.h"

namespace calvox {

SheetCommands::SheetCommands(Worksheet& worksheet, ModelSheets& model, TextBuffer& examine_buffer,
                             FileServices& files, bool& solve_needed)
    : blocks(worksheet, solve_needed),
      examine_reset(worksheet, model, examine_buffer, solve_needed),
      printer(worksheet, blocks.selector(), files),
      ws_(worksheet) {
  CommandHooks& c = ws_.commands;
  c.blank_fields = [this] { blocks.blank_fields(); };
  c.copy_fields = [this] { blocks.copy_fields(); };
  c.delete_rows = [this] { blocks.delete_rows(); };
  c.insert_rows = [this] { blocks.insert_rows(); };
  c.move_rows = [this] { blocks.move_rows(); };
  c.print = [this] { printer.print(); };
  c.examine = [this] { examine_reset.examine_menu(); };
  c.reset = [this] { examine_reset.reset_menu(); };
}

SheetCommands::~SheetCommands() {
  CommandHooks& c = ws_.commands;
  c.blank_fields = c.copy_fields = c.delete_rows = c.insert_rows = c.move_rows = nullptr;
  c.print = c.examine = c.reset = nullptr;
}

}  // namespace calvox
