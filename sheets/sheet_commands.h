#pragma once
// The commands of the command menu that act on a sheet or on the model as a
// whole: Blank, Copy, Delete, Insert and Move (block commands), Examine,
// Reset and Print.
//
// How others use it
// -----------------
// - Make one after the worksheet and the model sheets and destroy it before
//   them: the constructor plugs the commands into the worksheet's command
//   hooks (B, C, D, I, M, P, E, R), the destructor takes them out again.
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
  ~SheetCommands();
  SheetCommands(const SheetCommands&) = delete;
  SheetCommands& operator=(const SheetCommands&) = delete;

  BlockCommands blocks;
  ExamineReset examine_reset;
  PrintCommand printer;

 private:
  Worksheet& ws_;
};

}  // namespace calvox
