#pragma once
// Examine and Reset: the value of a variable or of any expression on the
// message line, and clearing the variables' values, the current sheet or
// the whole model.
//
// How others use it
// -----------------
// - Make one per program instance after the model sheets; the command
//   menu's E and R letters call examine_menu() and reset_menu().
// - `examine` is the program's Examine buffer: it keeps the last expression
//   examined, which is offered again the next time.
// - reset_sheet() is the reset of one sheet (the descriptor's reset
//   procedure, the remembered cursors, every row destroyed), also for other
//   commands that empty a sheet.

#include "console/text_buffer.h"
#include "sheets/model_sheets.h"
#include "sheets/worksheet.h"

namespace calvox {

class ExamineReset {
 public:
  ExamineReset(Worksheet& worksheet, ModelSheets& model, TextBuffer& examine, bool& solve_needed);
  ExamineReset(const ExamineReset&) = delete;
  ExamineReset& operator=(const ExamineReset&) = delete;

  void examine_menu();  // "/" E
  void reset_menu();    // "/" R

  void examine_variable();
  void examine_expression();
  void examine_copy();

  void reset_variables();
  void reset_current_sheet();
  void reset_all();

  // Empties one sheet: its descriptor's reset procedure, the remembered
  // cursors of a named sheet, then every row (subsheets of a row lose it).
  void reset_sheet(SheetInstance& sheet);

 private:
  // Shows the composed line as information and waits for a key (kept pending).
  void show_and_wait();
  static void reset_remembered(SheetInstance& sheet);

  Worksheet& ws_;
  ModelSheets& model_;
  TextBuffer& examine_;
  bool& solve_needed_;
  TextBuffer line_{MessageLine::kBufferCapacity};
  TextBuffer work_;
};

}  // namespace calvox
