#pragma once
// The row and field commands of the command menu: Insert rows (and the Ins
// key), Delete rows, Move rows, Blank fields and Copy fields.
//
// They act on the sheet of the current window through its descriptor's
// procedures and the field commit, so they behave alike on every sheet.
//
// How others use it
// -----------------
// - Make one per worksheet; the command menu's B, C, D, I and M letters call
//   the commands below, and the main loop's Ins key calls insert_key().
// - insert_rows_at() is the row insertion with its limit check ("Not enough
//   rows available on sheet"), for other commands that need empty rows.

#include "console/outcome.h"
#include "sheets/range_select.h"
#include "sheets/worksheet.h"

namespace calvox {

// Moves the rows range.first..range.last of the table so that the range
// starts at row `destination`, the rows in between closing up behind it.
// Done, or Msg::kNotEnoughRows with nothing changed when the move would need
// a row at or past `limit` (the sheet's row limit).
Outcome move_row_range(RowTable* table, RowRange range, int destination, int limit);

class BlockCommands {
 public:
  // `solve_needed` is the program's solve-needed flag (Delete rows sets it).
  BlockCommands(Worksheet& worksheet, bool& solve_needed);
  BlockCommands(const BlockCommands&) = delete;
  BlockCommands& operator=(const BlockCommands&) = delete;

  // Inserts `count` empty rows at `index` of the current window's sheet and
  // redraws all windows; done, or Msg::kNotEnoughRows (shown) with nothing
  // changed.
  Outcome insert_rows_at(int index, int count);

  void insert_rows();   // "/" I
  void insert_key();    // Ins: one empty row at the cursor
  void delete_rows();   // "/" D
  void move_rows();     // "/" M
  void blank_fields();  // "/" B
  void copy_fields();   // "/" C

  RangeSelector& selector() { return selector_; }

 private:
  // Refuses a row command in a deleted subsheet (message) or in form mode
  // (error tone); true when refused.
  bool refuse_row_command();
  bool refuse_deleted_subsheet();
  // The sheet's row limit (its descriptor's max_rows).
  static int row_limit(const SheetInstance& sheet);

  Worksheet& ws_;
  Windows& windows_;
  FieldEntry& entry_;
  bool& solve_needed_;
  RangeSelector selector_;
};

}  // namespace calvox
