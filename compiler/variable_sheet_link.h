#pragma once
// The compiler's view of the variable sheet.
//
// Compiling a rule shows every variable it mentions on the variable sheet
// (appending the ones not shown yet) and, when the compilation fails or a
// model is being loaded, takes the rows it appended off again. The variable
// sheet implements this interface and is attached with
// VariableTable::set_sheet(); with none attached nothing is shown.

namespace calvox {

struct VariableRecord;

class VariableSheetLink {
 public:
  virtual ~VariableSheetLink() = default;

  // Number of rows the sheet holds (up to and including its last used row).
  virtual int row_count() const = 0;
  // True when a row of the sheet shows this variable.
  virtual bool has_row(const VariableRecord& variable) const = 0;
  // Appends a row for the variable after the last row (the sheet declines
  // silently when it is full); with `redraw` the new row is marked for drawing.
  virtual void append_row(VariableRecord& variable, bool redraw) = 0;
  // Takes every row from index `count` on off the sheet; the variables stay
  // in the variable table.
  virtual void remove_rows_from(int count) = 0;
  // Has the windows that show the sheet redrawn.
  virtual void redraw() = 0;
};

}  // namespace calvox
