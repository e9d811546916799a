#pragma once
// Applying the rows and fields of a storage file to a sheet.
//
// Every field goes through the field commit typing uses (pre-parse, then
// the field's load or parse procedure), at the row's index on the sheet
// rather than at a window's cursor: loading needs no window and moves none.
// How strictly fields are read follows the sheet's LoadCheck: a variable
// file may hold fields this program does not keep, and a value that does
// not evaluate leaves its field as it was.
//
// How others use it
// -----------------
// - ModelReader reads the lines; for each "#" row it calls start_row(), then
//   apply_field() for every ":" field, then end_row().
// - Give it the windows to have the changes drawn as they are made
//   (subsheets follow a row that changes its object); null draws nothing.

#include <optional>
#include <string>

#include "console/memory.h"
#include "console/text_buffer.h"
#include "sheets/field_commit.h"
#include "sheets/sheet.h"

namespace calvox {

class SheetLoader {
 public:
  SheetLoader(EntryModel& model, Memory* memory, Windows* windows = nullptr)
      : model_(model), memory_(memory), windows_(windows) {}
  SheetLoader(const SheetLoader&) = delete;
  SheetLoader& operator=(const SheetLoader&) = delete;

  enum class Start {
    kStarted,
    kRefused,      // the index is past the sheet's rows, or the sheet makes none
    kOutOfMemory,  // the row object could not be made
  };

  // Starts the row at `index` of `sheet`, making its row object when the
  // slot is empty.
  Start start_row(SheetInstance& sheet, int index);
  // Applies a field read for the row: its letter in the file and its text
  // (scan position moved). False: the load fails (an unknown letter or a
  // text that does not pre-parse on a strict sheet, a refused entry).
  bool apply_field(char letter, TextBuffer& text);
  // Why the last field that apply_field() let pass was not applied: the
  // text of the error its value gave, or "" for a letter the sheet does not
  // keep. Empty optional when it was applied.
  struct Dropped {
    bool unknown_letter = false;
    std::string error;  // code page 437
  };
  const std::optional<Dropped>& dropped() const { return dropped_; }
  // Ends the row. After a failure, a row object start_row made that took no
  // field leaves again.
  void end_row(bool failed);

 private:
  // What the row's value field did. When it gave no value the state field
  // is not applied either, so the value cell stays as it was.
  enum class RowValue { kNone, kStored, kMissing };

  EntryModel& model_;
  Memory* memory_;
  Windows* windows_;
  SheetInstance* sheet_ = nullptr;
  int index_ = 0;
  NewRow made_;
  RowValue row_value_ = RowValue::kNone;
  std::optional<Dropped> dropped_;
};

}  // namespace calvox
