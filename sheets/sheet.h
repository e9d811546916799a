#pragma once
// Sheet descriptors, column definitions, sheet instances and row tables.
//
// Every table on the screen is a sheet driven by a descriptor: its columns
// (or a subsheet's labelled form fields) and the procedures that give it its
// behaviour. The framework never knows what a row object is; it reaches row
// objects only through these procedures. An empty procedure means "none" or
// "the default", and every call site checks for it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/memory.h"
#include "console/text_buffer.h"
#include "sheets/change_notice.h"

namespace calvox {

struct SheetInstance;
class WindowMarks;

// A row object of some sheet: a variable, a rule row, a conversion row, a
// Disk Index entry. Only the descriptor's procedures know the concrete type.
using RowObject = void*;

// How the field commit pre-parses typed text and how the status line shows
// the field. Kinds 0 to 3 are edited by a single keystroke.
enum ColumnKind : std::int16_t {
  kKindStatus = 2,
  kKindRuleText = 4,
  kKindInputValue = 5,
  kKindNumeric = 6,
  kKindVariableName = 7,
  kKindReadOnly = 8,
  kKindUnitName = 9,
  kKindComment = 10,
};

inline bool is_one_char_kind(int kind) { return kind <= 3; }
inline bool is_value_kind(int kind) {
  return kind == kKindInputValue || kind == kKindNumeric || kind == kKindReadOnly;
}

// Appends the field's text for the row to the buffer, in at most `width`
// characters; `exact` asks for the exact number format (editing, copying,
// the status line) instead of the display format.
using DisplayProc = std::function<void(RowObject row, TextBuffer& out, int width, bool exact)>;
// Stores typed text into the row; 0 or a message number.
using ParseProc = std::function<int(TextBuffer& text, RowObject row)>;

struct ColumnDef {
  // Table columns: one past the screen column of the blank separator that
  // ends the column. Label fields leave it 0.
  std::int16_t end_column = 0;
  DisplayProc display;
  ParseProc parse;  // empty: "Field reserved for output"
  std::int16_t kind = 0;
  char letter = 0;
};

// The field of `fields` with `letter`; null when there is none.
inline const ColumnDef* field_with_letter(const std::vector<ColumnDef>& fields, char letter) {
  for (const ColumnDef& f : fields)
    if (f.letter == letter) return &f;
  return nullptr;
}
inline ColumnDef* field_with_letter(std::vector<ColumnDef>& fields, char letter) {
  return const_cast<ColumnDef*>(field_with_letter(std::as_const(fields), letter));
}

// A cursor position remembered for one half of the screen.
struct RememberedCursor {
  std::int16_t row = 0;
  std::int16_t form = 0;
  std::int16_t column = 0;
};

struct SheetDescriptor {
  // Shown in the title line; a one-letter code for sheets that draw their
  // title through write_title (used only as their letter in help topics).
  std::string title;
  std::function<void()> action;  // run by "!"
  std::vector<ColumnDef> labels;
  std::vector<ColumnDef> columns;
  RememberedCursor top;     // window starting at screen row 2
  RememberedCursor bottom;  // lower window
  // Largest number of rows a table of this sheet holds.
  std::int16_t max_rows = 32;

  std::function<RowObject()> create_row;  // null object: out of memory
  std::function<void(RowObject)> destroy_row;
  std::function<std::unique_ptr<SheetInstance>(RowObject)> open_subsheet;
  // What the rows are (a subsheet: what its owner is); notices name them by it.
  RowKind row_kind = RowKind::kVariable;
  // Marks the window's rows that must be redrawn for the changed object.
  std::function<void(WindowMarks& marks, SheetInstance& sheet, const ChangeNotice& changed)>
      row_match;
  // Propagates a change made on this sheet (marks what it needs).
  std::function<void(SheetInstance& sheet, const ChangeNotice& changed)> change_notify;
  std::function<void(const SheetInstance& sheet, TextBuffer& out)> write_title;
  std::function<void(SheetInstance& sheet)> reset;
  // kind 0: heading of column `index`; kind 1: label of label field `index`.
  std::function<void(int kind, int index, TextBuffer& out)> heading;

  int label_count() const { return static_cast<int>(labels.size()); }
  int column_count() const { return static_cast<int>(columns.size()); }
  // The field definitions of one mode: label fields (form) or columns.
  const std::vector<ColumnDef>& fields(bool form) const { return form ? labels : columns; }
  RememberedCursor& remembered(bool upper) { return upper ? top : bottom; }
};

// Up to 32 row slots; an empty slot is a null object.
struct RowTable {
  static constexpr int kSlots = 32;
  std::int16_t last_used = -1;
  std::array<RowObject, kSlots> slots{};
};

// The message refusing work on a subsheet whose row object was deleted.
inline constexpr int kMsgSubsheetDeleted = 57;

struct SheetInstance {
  // The list of named sheets (the SheetSet owns them); null for others.
  SheetInstance* next = nullptr;
  char letter = 0;                // 'v', 'r', 'u'; 0 for a subsheet
  SheetDescriptor* descriptor = nullptr;
  RowTable* rows = nullptr;       // null for a subsheet
  // The instance itself for a named sheet; the row object shown by a
  // subsheet (null once that object was deleted).
  void* owner = nullptr;

  // A named sheet's row table (`rows` points at it).
  std::unique_ptr<RowTable> own_rows;
  MemoryCharge charge;

  bool is_subsheet() const { return rows == nullptr && letter == 0; }
  // A subsheet that outlived the row object it showed.
  bool object_deleted() const { return is_subsheet() && !owner; }
};

// The notice naming row object `row` of `sheet` (a subsheet: its owner).
inline ChangeNotice row_notice(const SheetInstance& sheet, RowObject row) {
  return row_notice(sheet.descriptor->row_kind, row);
}

// Row-table operations. A null table behaves as an empty one.
int last_row(RowTable* table);
int last_row(const SheetInstance& sheet);
RowObject get_row(const RowTable* table, int index);
RowObject get_row(const SheetInstance& sheet, int index);
// Refused (false) at index 32 or more.
bool set_row(RowTable* table, RowObject object, int index);
// As set_row, refused at the sheet's row limit (24 on the rule sheet).
bool set_row(SheetInstance& sheet, RowObject object, int index);
// Moves rows index.. down by count, empties the gap, stores object at index.
void insert_rows(RowTable* table, RowObject object, int index, int count);
// Takes rows index..index+count-1 out (not freed); returns the object that
// was at index.
RowObject remove_rows(RowTable* table, int index, int count);
int index_of_row(RowTable* table, const void* object);

}  // namespace calvox
