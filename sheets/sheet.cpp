/*
 * Keeps the row slots of a table, lists the fields saved to files, and guards a newly made row
 * until it is kept. Lookups depend on last_used, which may lie above the last occupied slot but
 * must not lie below it, since get_row gives null past it: set_row raises it and last_row lowers
 * it over empty slots. The slots do not own their objects; NewRow creates and destroys them
 * through the descriptor.
 */
#include "sheets/sheet.h"

#include <algorithm>
#include <utility>

namespace calvox {

int last_row(RowTable* table) {
  if (!table) return -1;
  int i = table->last_used;
  if (i >= RowTable::kSlots) i = RowTable::kSlots - 1;
  while (i >= 0 && table->slots[i] == nullptr) --i;
  table->last_used = static_cast<std::int16_t>(i);
  return i;
}

int last_row(const SheetInstance& sheet) { return last_row(sheet.rows); }

bool set_row(RowTable* table, RowObject object, int index) {
  if (!table || index < 0 || index >= RowTable::kSlots) return false;
  table->slots[index] = object;
  if (object && index > table->last_used) table->last_used = static_cast<std::int16_t>(index);
  return true;
}

bool set_row(SheetInstance& sheet, RowObject object, int index) {
  // The sheet's limit can be tighter than the table's: the rule sheet refuses row 24 although the
  // table has 32 slots.
  int limit = sheet.descriptor ? sheet.descriptor->max_rows : RowTable::kSlots;
  if (index >= limit) return false;
  return set_row(sheet.rows, object, index);
}

void insert_rows(RowTable* table, RowObject object, int index, int count) {
  if (!table || index < 0 || index >= RowTable::kSlots || count < 1) return;
  int last = last_row(table);
  if (last >= index) {
    // Callers check the limit first; rows pushed past the table stay put
    // rather than vanish.
    if (last + count >= RowTable::kSlots) return;
    // Works from the bottom up so that no row is overwritten before it has moved: with A B C,
    // inserting two rows at 1 sends C to 4 and B to 3, then empties slot 2.
    for (int i = last; i >= index; --i) set_row(table, table->slots[i], i + count);
    for (int i = index + 1; i < index + count; ++i) table->slots[i] = nullptr;
  }
  set_row(table, object, index);
}

RowObject remove_rows(RowTable* table, int index, int count) {
  if (!table || index < 0 || index >= RowTable::kSlots || count < 1) return nullptr;
  RowObject removed = table->slots[index];
  int last = last_row(table);
  if (last >= index) {
    for (int i = index; i <= last; ++i) {
      int from = i + count;
      table->slots[i] = from <= last ? table->slots[from] : nullptr;
    }
    int new_last = last - count;
    // A count reaching past the end must not push last_used below the rows kept: removing 5 at
    // index 1 of 3 rows gives 2 - 5 = -3, raised to 0.
    if (new_last < index - 1) new_last = index - 1;
    table->last_used = static_cast<std::int16_t>(new_last);
  }
  return removed;
}

std::vector<const ColumnDef*> file_fields(const SheetDescriptor& d) {
  std::vector<const ColumnDef*> fields;
  for (const SheetDescriptor* part : {&d, static_cast<const SheetDescriptor*>(d.subsheet)}) {
    if (!part) continue;
    for (const auto* list : {&part->columns, &part->labels})
      for (const ColumnDef& f : *list)
        if (f.file.letter != 0) fields.push_back(&f);
  }
  // Fields of equal order stay as collected: columns before labels, the sheet before its subsheet.
  std::stable_sort(fields.begin(), fields.end(), [](const ColumnDef* a, const ColumnDef* b) {
    return a->file.order < b->file.order;
  });
  return fields;
}

const ColumnDef* file_field(const SheetDescriptor& d, char letter) {
  if (letter == 0) return nullptr;
  for (const SheetDescriptor* part : {&d, static_cast<const SheetDescriptor*>(d.subsheet)}) {
    if (!part) continue;
    for (const auto* list : {&part->columns, &part->labels})
      for (const ColumnDef& f : *list)
        if (f.file.letter == letter) return &f;
  }
  return nullptr;
}

NewRow::Outcome NewRow::make(SheetInstance& sheet, int index) {
  undo();
  SheetDescriptor* d = sheet.descriptor;
  if (!d || !d->makes_rows()) return kNoRows;
  RowObject row = d->create_row();
  if (!row) return kOutOfMemory;
  if (!set_row(sheet, row, index)) {
    // No slot holds the row and pending_ is not set, so undo() would not destroy it.
    d->destroy_row(row);
    return kOutOfMemory;
  }
  sheet_ = &sheet;
  index_ = index;
  object_ = row;
  pending_ = true;
  return kMade;
}

void NewRow::undo() {
  if (!pending_) return;
  pending_ = false;
  RowObject row = std::exchange(object_, nullptr);
  // The slot is emptied only while it still holds this row, as another may have taken its place;
  // the object is destroyed either way.
  if (get_row(*sheet_, index_) == row) set_row(*sheet_, nullptr, index_);
  sheet_->descriptor->destroy_row(row);
}

}  // namespace calvox
