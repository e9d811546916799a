#pragma once
// Sheet descriptors, column definitions, sheet instances and row tables.
//
// Every table on the screen is a sheet driven by a descriptor: its columns
// (or a subsheet's labelled form fields) and the procedures that give it its
// behaviour. The framework never knows what a row object is; it reaches row
// objects only through these procedures. An empty procedure means "none" or
// "the default", and every call site checks for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/memory.h"
#include "console/outcome.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "eval/value.h"
#include "sheets/change_notice.h"
#include "sheets/row_object.h"

namespace calvox {

struct SheetInstance;
class WindowMarks;

// How the field commit pre-parses typed text and how the status line shows
// the field. The kinds below kKindRuleText are edited by a single keystroke.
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

inline bool is_one_char_kind(int kind) { return kind < kKindRuleText; }
inline bool is_value_kind(int kind) {
  return kind == kKindInputValue || kind == kKindNumeric || kind == kKindReadOnly;
}

// One entry into a field, as the field commit hands it to the field's parse
// procedure: the text typed (copied, blanked or read from a storage file)
// and what the pre-parse made of it for the column kind.
struct FieldInput {
  explicit FieldInput(TextBuffer& entry) : text(entry) {}
  FieldInput(const FieldInput&) = delete;
  FieldInput& operator=(const FieldInput&) = delete;

  // Scan position 0; a parse procedure that refuses the text may leave it
  // where the editor should reopen.
  TextBuffer& text;
  // Nothing but blanks (value kinds: nothing before a double quote).
  bool blank = false;
  // kKindInputValue and kKindNumeric: what the text evaluated to.
  ValueCell value;
  // kKindVariableName and kKindUnitName: the name's handle; 0 for a blank entry.
  SymbolHandle name = 0;
  // kKindComment: an exactly sized copy of the text, which the parse procedure
  // may keep; null for an empty entry.
  std::unique_ptr<TextBuffer> copy;
};

// What a parse procedure made of an entry. A message refuses it: the commit
// undoes a row it made for the entry and the editor shows the message.
struct FieldResult {
  enum class RowChange : std::uint8_t {
    kNone,
    kReplaced,  // `replacement` takes the row; the old object lives on elsewhere
    kReleased,  // `replacement` (null: nothing) takes the row; the old object is destroyed
  };

  Outcome outcome;  // done: stored
  RowChange row = RowChange::kNone;
  RowObject replacement;

  static FieldResult stored() { return {}; }
  // Refused; the user may correct the text.
  static FieldResult error(int message) { return refused(message, false); }
  // Refused; editing ends after the message.
  static FieldResult final_error(int message) { return refused(message, true); }
  // Stored, and `object` takes the row's place (named objects owned elsewhere).
  static FieldResult replaced_by(RowObject object) { return changed(RowChange::kReplaced, object); }
  // Stored, and the row lets go of its object: `object` takes its place or
  // the row is emptied; the commit destroys the old object.
  static FieldResult released_for(RowObject object = nullptr) {
    return changed(RowChange::kReleased, object);
  }

  bool ok() const { return outcome.ok(); }

 private:
  static FieldResult refused(int number, bool ends_editing) {
    FieldResult r;
    r.outcome = Outcome::message(number, ends_editing);
    return r;
  }
  static FieldResult changed(RowChange change, RowObject object) {
    FieldResult r;
    r.row = change;
    r.replacement = object;
    return r;
  }
};

// The procedures of a table's columns (or a form's label fields), bound to
// the sheet object; `index` is the field's place in its table. A sheet's
// column table gives them (sheets/column_table.h); a field has only those its
// entry names (has_...).
class FieldProcedures {
 public:
  virtual bool has_display(int index) const = 0;
  virtual bool has_parse(int index) const = 0;
  virtual bool has_save(int index) const = 0;
  virtual bool has_load(int index) const = 0;
  // Appends the field's text for the row to the buffer, in at most `width`
  // characters; `exact` asks for the exact number format (editing, copying,
  // the status line) instead of the display format.
  virtual void display(int index, RowObject row, TextBuffer& out, int width, bool exact) const = 0;
  // Stores an entry into the row.
  virtual FieldResult parse(int index, FieldInput& entry, RowObject row) const = 0;
  // Appends the text a storage file keeps for the field; false when the
  // field is left out of the file.
  virtual bool save(int index, RowObject row, TextBuffer& out) const = 0;
  // Applies a field read from a storage file.
  virtual FieldResult load(int index, FieldInput& entry, RowObject row) const = 0;

 protected:
  ~FieldProcedures() = default;
};

// How a field read from a storage file is applied to its row.
enum class FileRole : std::uint8_t {
  kEntry,       // through the load procedure, or else the parse procedure
  kKey,         // as kEntry; names the row's object, so a row that starts with it is
                //   placed by that object (ModelSheets::place_keyed_row)
  kValue,       // the row's value: a text that gives no value leaves it missing
  kValueState,  // the state of that value: skipped when the value is missing
};

// A field's place in storage files.
struct FileField {
  char letter = 0;        // the field's letter in the file; 0: not saved
  std::int8_t order = 0;  // a row's fields are written in this order
  FileRole role = FileRole::kEntry;
};

// One column of a table (or one label field of a form). Made from a sheet's
// column table (sheets/column_table.h): the layout, heading and file place
// always, the procedures once the sheet object is bound.
struct ColumnDef {
  // Table columns: one past the screen column of the blank separator that
  // ends the column. Label fields leave it 0.
  std::int16_t end_column = 0;
  ColumnKind kind = kKindReadOnly;
  char letter = 0;
  std::string_view heading;  // the column heading, or the label of a label field
  FileField file;
  // The help topic of the field; empty: derived from the sheet and field letters.
  std::string_view help_key;
  // The field's procedures and its place among them; null: none bound.
  const FieldProcedures* procedures = nullptr;
  int index = 0;

  bool shows() const { return procedures && procedures->has_display(index); }
  // None: "Field reserved for output".
  bool parses() const { return procedures && procedures->has_parse(index); }
  bool saves() const { return procedures && procedures->has_save(index); }
  // A loaded field goes through the load procedure, or else the parse procedure.
  bool takes_loaded() const { return procedures && (procedures->has_load(index) || parses()); }
  void display(RowObject row, TextBuffer& out, int width, bool exact) const {
    procedures->display(index, row, out, width, exact);
  }
  FieldResult parse(FieldInput& entry, RowObject row) const {
    return procedures->parse(index, entry, row);
  }
  bool save(RowObject row, TextBuffer& out) const { return procedures->save(index, row, out); }
  FieldResult load(FieldInput& entry, RowObject row) const {
    return procedures->has_load(index) ? procedures->load(index, entry, row)
                                       : procedures->parse(index, entry, row);
  }
};

// The field of `fields` with `letter`; null when there is none.
inline const ColumnDef* field_with_letter(const std::vector<ColumnDef>& fields, char letter) {
  for (const ColumnDef& f : fields)
    if (f.letter == letter) return &f;
  return nullptr;
}

// How strictly a storage file's fields are read for a sheet.
enum class LoadCheck : std::uint8_t {
  kStrict,   // unknown field letters and texts that do not pre-parse fail the load
  kLenient,  // they are ignored, and such a field keeps what it had
};

// A cursor position remembered for one half of the screen.
struct RememberedCursor {
  std::int16_t row = 0;
  bool form = false;
  std::int16_t column = 0;
};

// Row slots of a table, and the rule sheet's smaller row limit.
inline constexpr int kTableSlots = 32;
inline constexpr int kRuleSheetRows = 24;

// What "!" does on a sheet.
enum class SheetAction : std::uint8_t {
  kNone,   // "has no effect on this sheet"
  kSolve,  // the solve command (the variable and rule sheets)
};

// What a sheet does with its rows and instances beyond what the framework
// knows: the sheet's object implements it and installs itself in its
// descriptor. Every procedure has a default, so a sheet overrides only what
// it has.
class SheetProcedures {
 public:
  // Whether typing into an empty row makes a row object there.
  virtual bool makes_rows() const { return false; }
  // A new row object; null when memory runs out.
  virtual RowObject create_row() { return nullptr; }
  virtual void destroy_row(RowObject) {}
  // Marks the window's rows that must be redrawn for the changed object;
  // false leaves it to the framework (the rows that are the object).
  virtual bool match_rows(WindowMarks&, SheetInstance&, const ChangeNotice&) { return false; }
  // Propagates a change made on the sheet, marking what it needs; false
  // leaves it to the framework (every window line that shows the object).
  virtual bool notify_change(SheetInstance&, const ChangeNotice&) { return false; }
  // Appends the title line's text; false: the descriptor's title.
  virtual bool write_title(const SheetInstance&, TextBuffer&) const { return false; }
  // Reset of a subsheet ("/" R on it).
  virtual void reset(SheetInstance&) {}

 protected:
  ~SheetProcedures() = default;
};

struct SheetDescriptor {
  // Shown in the title line; a one-letter code for sheets that draw their
  // title themselves (used only as their letter in help topics).
  std::string title;
  SheetAction action = SheetAction::kNone;  // run by "!"
  std::vector<ColumnDef> labels;
  std::vector<ColumnDef> columns;
  // The form a row opens as (">"); its label fields are fields of the row
  // too, saved with it.
  SheetDescriptor* subsheet = nullptr;
  LoadCheck load_check = LoadCheck::kStrict;
  RememberedCursor top;     // the upper (or single) window
  RememberedCursor bottom;  // lower window
  // Largest number of rows a table of this sheet holds.
  std::int16_t max_rows = kTableSlots;

  // The sheet's procedures; null: the defaults of every one.
  SheetProcedures* procedures = nullptr;

  bool makes_rows() const { return procedures && procedures->makes_rows(); }
  RowObject create_row() const { return procedures ? procedures->create_row() : nullptr; }
  void destroy_row(RowObject row) const {
    if (procedures) procedures->destroy_row(row);
  }
  // Appends the heading of column `index`, or (`label`) the label of label
  // field `index`.
  void append_heading(bool label, int index, TextBuffer& out) const {
    const std::vector<ColumnDef>& f = fields(label);
    if (index >= 0 && index < static_cast<int>(f.size())) out.append(f[index].heading);
  }

  int label_count() const { return static_cast<int>(labels.size()); }
  int column_count() const { return static_cast<int>(columns.size()); }
  // The field definitions of one mode: label fields (form) or columns.
  const std::vector<ColumnDef>& fields(bool form) const { return form ? labels : columns; }
  RememberedCursor& remembered(bool upper) { return upper ? top : bottom; }
};

// The fields a storage file keeps for a row of the sheet (its columns and
// its subsheet's label fields), in file order.
std::vector<const ColumnDef*> file_fields(const SheetDescriptor& d);
// The saved field with this file letter; null when there is none.
const ColumnDef* file_field(const SheetDescriptor& d, char letter);

// Up to kTableSlots row slots; an empty slot is a null object.
struct RowTable {
  static constexpr int kSlots = kTableSlots;
  std::int16_t last_used = -1;
  std::array<RowObject, kSlots> slots{};
};

struct SheetInstance {
  // The list of named sheets (the SheetSet owns them); null for others.
  SheetInstance* next = nullptr;
  char letter = 0;  // 'v', 'r', 'u'; 0 for a subsheet
  SheetDescriptor* descriptor = nullptr;
  RowTable* rows = nullptr;  // null for a subsheet
  // The instance itself for a named sheet; the row object shown by a
  // subsheet (null once that object was deleted).
  RowObject owner;

  // A named sheet's row table (`rows` points at it).
  std::unique_ptr<RowTable> own_rows;
  MemoryCharge charge;

  bool is_subsheet() const { return rows == nullptr && letter == 0; }
  // A subsheet that outlived the row object it showed.
  bool object_deleted() const { return is_subsheet() && !owner; }
};

// Row-table operations. A null table behaves as an empty one.
int last_row(RowTable* table);
int last_row(const SheetInstance& sheet);
// Inline: the solvers and the unit conversions look rows up by index all the time.
inline RowObject get_row(const RowTable* table, int index) {
  if (!table || index < 0 || index > table->last_used || index >= RowTable::kSlots) return nullptr;
  return table->slots[static_cast<std::size_t>(index)];
}
inline RowObject get_row(const SheetInstance& sheet, int index) {
  return get_row(sheet.rows, index);
}
// Refused (false) at index RowTable::kSlots or more.
bool set_row(RowTable* table, RowObject object, int index);
// As set_row, refused at the sheet's row limit (max_rows).
bool set_row(SheetInstance& sheet, RowObject object, int index);
// Moves rows index.. down by count, empties the gap, stores object at index.
void insert_rows(RowTable* table, RowObject object, int index, int count);
// Takes rows index..index+count-1 out (not freed); returns the object that
// was at index.
RowObject remove_rows(RowTable* table, int index, int count);
// The index of the row that holds `object` (a row of type T), or -1.
template <class T>
int index_of_row(RowTable* table, const T* object) {
  const int last = last_row(table);
  for (int i = 0; i <= last; ++i)
    if (table->slots[i].as<const T>() == object) return i;
  return -1;
}

// A row object made for an empty slot by the sheet's create-row procedure.
// Unless kept, it leaves its slot again and is destroyed when the guard
// goes (or at undo()): an entry, a subsheet or a loaded row that fails
// leaves no row behind.
class NewRow {
 public:
  enum Outcome {
    kMade,
    kNoRows,       // the sheet's rows are not made by typing (no create-row)
    kOutOfMemory,  // create-row failed, or the slot is past the sheet's limit
  };

  NewRow() = default;
  NewRow(const NewRow&) = delete;
  NewRow& operator=(const NewRow&) = delete;
  ~NewRow() { undo(); }

  // Makes the row object at `index` of `sheet` and stores it there.
  Outcome make(SheetInstance& sheet, int index);
  // The object made; null when none was.
  RowObject object() const { return object_; }
  // The row stays; object() still tells which one was made.
  void keep() { pending_ = false; }
  // Lets go of the object (it was destroyed, or the next row begins):
  // nothing is undone.
  void forget() {
    object_ = nullptr;
    pending_ = false;
  }
  // Takes the row out of its slot (if it is still there) and destroys it,
  // unless it was kept.
  void undo();

 private:
  SheetInstance* sheet_ = nullptr;
  int index_ = 0;
  RowObject object_;
  bool pending_ = false;
};

}  // namespace calvox
