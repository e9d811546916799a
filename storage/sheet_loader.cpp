#include "storage/sheet_loader.h"

namespace calvox {

SheetLoader::Start SheetLoader::start_row(SheetInstance& sheet, int index) {
  made_.forget();
  sheet_ = &sheet;
  index_ = index;
  row_value_ = RowValue::kNone;
  if (index < 0 || index >= sheet.descriptor->max_rows || index >= RowTable::kSlots)
    return Start::kRefused;
  if (get_row(sheet, index)) return Start::kStarted;
  switch (made_.make(sheet, index)) {
    case NewRow::kMade: return Start::kStarted;
    case NewRow::kNoRows: return Start::kRefused;
    case NewRow::kOutOfMemory: break;
  }
  return Start::kOutOfMemory;
}

bool SheetLoader::apply_field(char letter, TextBuffer& text) {
  dropped_.reset();
  if (!sheet_) return false;
  const SheetDescriptor& d = *sheet_->descriptor;
  const bool lenient = d.load_check == LoadCheck::kLenient;
  const ColumnDef* field = file_field(d, letter);
  if (!field) {
    // A field this program does not keep.
    if (lenient) dropped_ = Dropped{true, {}};
    return lenient;
  }
  // The state of a value that was not loaded is not applied either.
  if (field->file.role == FileRole::kValueState && row_value_ == RowValue::kMissing) return true;

  text.set_pos(0);
  FieldInput entry(text);
  bool skip = false;
  if (Outcome err = pre_parse(field->kind, entry, &model_, memory_); !err.ok()) {
    if (!lenient || err.final) return false;
    skip = true;  // the field keeps what it had
    dropped_ = Dropped{false, std::string(err.text.text())};
  }
  const FieldPlace place{*sheet_, index_, false};
  if (field->file.role == FileRole::kValue) {
    if (skip || entry.blank || !place.object()) {
      // A text that gives no value leaves the value cell as it was.
      if (row_value_ == RowValue::kNone) row_value_ = RowValue::kMissing;
      return true;
    }
    row_value_ = RowValue::kStored;
  }
  // A row emptied by an earlier field takes no more.
  if (skip || !field->takes_loaded() || !place.object()) return true;
  return store_entry(place, *field, FieldUse::kLoad, entry, made_, windows_).ok();
}

void SheetLoader::end_row(bool failed) {
  if (failed)
    made_.undo();
  else
    made_.keep();
}

}  // namespace calvox
