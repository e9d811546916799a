#pragma once
// The commands of the command menu that act on a sheet or on the model as a
// whole: Blank, Copy, Delete, Insert and Move (block commands), Examine,
// Reset and Print.
//
// How others use it
// -----------------
// - Make one after the worksheet and the model sheets and destroy it before
//   them; the owner of the worksheet's CommandHooks hands the command menu's
//   B, C, D, I, M, P, E and R to blocks, printer and examine_reset.
// - The main loop's Ins key goes to blocks.insert_key().
// - Set printer.device to the print file (printer_device_name of the
//   CALVOX_PRINTER environment variable).

#include "console/file_services.h"
#include "console/text_buffer.h"
#include "sheets/block_commands.h"
#include "sheets/examine_reset.h"
#include "sheets/model_sheets.h"
#include "sheets/print.h"
#include "sheets/worksheet.h"

namespace calvox {

class SheetCommands {
 public:
  SheetCommands(Worksheet& worksheet, ModelSheets& model, TextBuffer& examine_buffer,
                FileServices& files, bool& solve_needed);
  SheetCommands(const SheetCommands&) = delete;
  SheetCommands& operator=(const SheetCommands&) = delete;

  BlockCommands blocks;
  ExamineReset examine_reset;
  PrintCommand printer;
};

}  // namespace calvox
