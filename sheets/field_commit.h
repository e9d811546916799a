#pragma once
// The field commit: how one entry (typed, copied, blanked, or read from a
// storage file) becomes a change of a row object.
//
// The text is pre-parsed by the column kind into a FieldInput: the value it
// evaluates to, the name it interns, an exact copy of a comment, the blank
// flag. The field's parse (or load) procedure gets that record with the row
// object and answers with one FieldResult. store_entry() does the rest once
// for every caller: it undoes a row made for a refused entry, puts in the
// object a parse procedure gave the row, destroys the one the row let go,
// and announces the change to the windows.
//
// How others use it
// -----------------
// - FieldEntry commits at the cursor of the current window (typing, "/" B,
//   "/" C); the model loader commits at a sheet's row index and needs no
//   window at all (null Windows).
// - EntryModel is what the pre-parse asks of the model: ModelSheets
//   evaluates values and interns names; without one, texts are taken as
//   they are.

#include "console/memory.h"
#include "console/messages.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "eval/value.h"
#include "sheets/sheet.h"

namespace calvox {

class Windows;

// What the pre-parse asks of the model.
class EntryModel {
 public:
  // kKindInputValue and kKindNumeric: evaluates the text (from its scan
  // position) into `value`; kKindNumeric must give a real number. On failure
  // the text's position is where the editor should reopen.
  virtual Outcome evaluate(TextBuffer& text, int kind, ValueCell& value) = 0;
  // kKindVariableName and kKindUnitName: the handle of the name; 0 when
  // memory runs out.
  virtual SymbolHandle intern(const TextBuffer& text) = 0;

 protected:
  ~EntryModel() = default;
};

// Pre-parses `entry.text` for a field of `kind` and fills in the rest of the
// record. `model` null: values and names are not made; `memory` is charged
// for a comment's copy.
Outcome pre_parse(int kind, FieldInput& entry, EntryModel* model, Memory* memory);

// Where an entry goes: a row of a table, or the object a form shows.
struct FieldPlace {
  SheetInstance& sheet;
  int row = 0;        // the table row (form: unused)
  bool form = false;  // a label field of the sheet's owner

  RowObject object() const { return form ? sheet.owner : get_row(sheet, row); }
};

// Stores a pre-parsed entry through `store` (the field's parse or load
// procedure) into the object at `place`. `made` holds the row made for it
// when the slot was empty: undone when the entry is refused, kept when it is
// stored. A row change the result asks for is applied here. With `windows`,
// what the parse procedure announces is drawn once together with the row,
// and subsheets in the other window follow a replaced object.
// Which of the field's procedures stores the entry.
enum class FieldUse : std::uint8_t {
  kEntry,  // the parse procedure
  kLoad,   // a field read from a storage file: the load procedure, else the parse procedure
};
FieldResult store_entry(const FieldPlace& place, const ColumnDef& field, FieldUse use,
                        FieldInput& entry, NewRow& made, Windows* windows);

}  // namespace calvox
