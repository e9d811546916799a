/*
 * Ties the block, examine, reset and print commands to one worksheet; blocks is built first
 * because printer takes its selector.
 */
#include "sheets/sheet_commands.h"

namespace calvox {

SheetCommands::SheetCommands(Worksheet& worksheet, ModelSheets& model, TextBuffer& examine_buffer,
                             FileServices& files, bool& solve_needed)
    : blocks(worksheet, solve_needed),
      examine_reset(worksheet, model, examine_buffer, solve_needed),
      printer(worksheet, blocks.selector(), files) {}

}  // namespace calvox
