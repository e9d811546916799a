/*
 * Turns an entry's text into a typed record and then stores that record in a row object.
 * pre_parse() fills the value, name or comment copy according to the column kind, and
 * store_entry() passes the record to the field's procedure and settles who owns the row
 * afterwards. Window changes are bracketed by begin_changes() and end_changes() on both the
 * refused and the stored path.
 */
#include "sheets/field_commit.h"

#include "compiler/variable_table.h"
#include "console/messages.h"
#include "sheets/windows.h"

namespace calvox {

Outcome pre_parse(int kind, FieldInput& entry, EntryModel* model, Memory* memory) {
  TextBuffer& text = entry.text;
  switch (kind) {
    case kKindInputValue:
    case kKindNumeric:
      text.trim_leading();
      // A text that opens with a quote is only a remark, so it is refused rather than taken as
      // blank; a remark after a value is merely cut off.
      if (text.length() > 0 && text.at(0) == '"') return Outcome::message(Msg::kCannotEvaluate);
      text.cut_at_quote();
      text.set_pos(0);
      text.trim_trailing();
      if (text.length() == 0) {
        entry.blank = true;
        break;
      }
      if (model) {
        // The editor reopens where the evaluation stopped.
        if (Outcome err = model->evaluate(text, kind, entry.value); !err.ok()) return err;
      }
      break;
    case kKindVariableName:
    case kKindUnitName:
      text.set_pos(0);
      text.trim_trailing();
      text.trim_leading();
      if (text.length() == 0) {
        entry.blank = true;
        entry.name = 0;
        break;
      }
      if (kind == kKindVariableName && !is_valid_name(text.view()))
        return Outcome::message(Msg::kInvalidName);
      if (model) {
        entry.name = model->intern(text);
        if (entry.name == 0) return Outcome::message(Msg::kOutOfMemory, true);
      }
      break;
    case kKindReadOnly: return Outcome::message(Msg::kFieldReserved, true);
    case kKindComment:
      // An empty comment ends with no copy, so a null copy means there is no text to keep.
      entry.copy.reset();
      if (text.length() > 0) {
        entry.copy = text.copy_text(memory);
        if (!entry.copy) return Outcome::message(Msg::kOutOfMemory, true);
      }
      break;
    default: break;
  }
  text.set_pos(0);
  // Catches kinds that do not set the flag themselves: a rule text of two spaces is blank, yet its
  // spaces are kept.
  if (!entry.blank) entry.blank = text.is_blank();
  return {};
}

FieldResult store_entry(const FieldPlace& place, const ColumnDef& field, FieldUse use,
                        FieldInput& entry, NewRow& made, Windows* windows) {
  SheetInstance& sheet = place.sheet;
  // Taken before the procedure runs, because the slot may hold another object by the time the old
  // one is compared and destroyed.
  const RowObject row = place.object();
  entry.text.set_pos(0);
  // Whatever the parse procedure announces is drawn once, with the row.
  if (windows) windows->begin_changes();
  FieldResult result = use == FieldUse::kLoad ? field.load(entry, row) : field.parse(entry, row);
  if (!result.ok()) {
    made.undo();
    if (windows) windows->end_changes();
    return result;
  }
  if (result.row != FieldResult::RowChange::kNone && !place.form) {
    set_row(sheet, result.replacement, place.row);
    if (windows) windows->reattach(row, result.replacement);
    const bool made_here = row == made.object();
    if (made_here || result.row == FieldResult::RowChange::kReleased) {
      sheet.descriptor->destroy_row(row);
      // The new row has just been destroyed, so `made` must drop it before keep() is called below.
      if (made_here) made.forget();
    }
  }
  made.keep();
  if (windows) {
    // Read again, since the slot may now hold the replacement or nothing.
    const RowObject now = place.object();
    if (!now) {
      // The row was emptied: redraw it wherever the sheet is shown.
      for (Window* w : {windows->current(), windows->other()})
        if (w && w->sheet == &sheet) windows->mark_row(*w, place.row);
    }
    windows->mark_object_changed(row_notice(now), sheet);
    windows->end_changes();
  }
  return result;
}

}  // namespace calvox
