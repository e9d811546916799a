#pragma once
// Column tables: every column of a sheet (or label field of a form) declared
// once, with everything the program does with it.
//
// A table is a constant array of Column<Sheet, Row> entries in screen order.
// An entry gives the field letter, the end column, the kind, the heading (a
// label field's label), the display and parse procedures, the field's place
// in storage files with its save and load procedures, and its help topic.
// The procedures are plain functions of the sheet object and the sheet's own
// row type, fixed when the program is compiled.
//
// How others use it
// -----------------
// - Each sheet keeps its table in its own source file and hands it out as a
//   span (VariableSheet::columns() and so on); adding a column is one entry
//   there.
// - make_fields(table) gives a descriptor's ColumnDef list: SheetSet makes it
//   without procedures (layout, headings, file places), a sheet's install()
//   again with its BoundColumns (the table's procedures on the sheet object).
// - well_formed() and distinct_file_fields() check a table at compile time
//   (static_assert next to the table).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "compiler/variable_table.h"
#include "console/messages.h"
#include "sheets/sheet.h"

namespace calvox {

template <class Sheet, class Row>
struct Column {
  using Display = void (*)(const Sheet& sheet, const Row& row, TextBuffer& out, int width,
                           bool exact);
  using Parse = FieldResult (*)(Sheet& sheet, Row& row, FieldInput& entry);
  // Appends the text the file keeps; false leaves the field out.
  using Save = bool (*)(const Sheet& sheet, const Row& row, TextBuffer& out);

  char letter = 0;
  std::int16_t end_column = 0;  // table columns; label fields leave it 0
  ColumnKind kind = kKindReadOnly;
  std::string_view heading;  // the heading, or a label field's label
  Display display = nullptr;
  Parse parse = nullptr;  // null: the field only shows results
  FileField file{};       // letter 0: not kept in storage files
  Save save = nullptr;
  Parse load = nullptr;         // null: a loaded field goes through parse
  std::string_view help_key{};  // empty: derived from the sheet and field letters
};

// For a save procedure of a field that holds a name (a unit): appends the
// name; false (the field is not saved) when there is none.
inline bool save_name_field(const NameTable& names, SymbolHandle name, TextBuffer& out) {
  if (name == 0) return false;
  names.append_name(name, out);
  return true;
}

// A table's procedures bound to the sheet object: what the descriptor's
// fields call. The sheet keeps it as long as its descriptor has its fields.
template <class Sheet, class Row>
class BoundColumns final : public FieldProcedures {
 public:
  BoundColumns(Sheet& sheet, std::span<const Column<Sheet, Row>> table)
      : sheet_(sheet), table_(table) {}
  BoundColumns(const BoundColumns&) = delete;
  BoundColumns& operator=(const BoundColumns&) = delete;

  bool has_display(int index) const override { return at(index).display != nullptr; }
  bool has_parse(int index) const override { return at(index).parse != nullptr; }
  bool has_save(int index) const override { return at(index).save != nullptr; }
  bool has_load(int index) const override { return at(index).load != nullptr; }
  void display(int index, RowObject row, TextBuffer& out, int width, bool exact) const override {
    if (const Row* r = row.as<Row>()) at(index).display(sheet_, *r, out, width, exact);
  }
  FieldResult parse(int index, FieldInput& entry, RowObject row) const override {
    return store(at(index).parse, entry, row);
  }
  bool save(int index, RowObject row, TextBuffer& out) const override {
    const Row* r = row.as<Row>();
    return r && at(index).save(sheet_, *r, out);
  }
  FieldResult load(int index, FieldInput& entry, RowObject row) const override {
    return store(at(index).load, entry, row);
  }

 private:
  const Column<Sheet, Row>& at(int index) const { return table_[static_cast<std::size_t>(index)]; }
  FieldResult store(typename Column<Sheet, Row>::Parse procedure, FieldInput& entry,
                    RowObject row) const {
    Row* r = row.as<Row>();
    return r ? procedure(sheet_, *r, entry) : FieldResult::error(Msg::kSubsheetDeleted);
  }

  Sheet& sheet_;
  std::span<const Column<Sheet, Row>> table_;
};

// The descriptor fields of a table; with bound procedures, the fields call
// them.
template <class Sheet, class Row>
std::vector<ColumnDef> make_fields(std::span<const Column<Sheet, Row>> table,
                                   const BoundColumns<Sheet, Row>* bound = nullptr) {
  std::vector<ColumnDef> fields;
  fields.reserve(table.size());
  for (const Column<Sheet, Row>& c : table) {
    ColumnDef f;
    f.letter = c.letter;
    f.end_column = c.end_column;
    f.kind = c.kind;
    f.heading = c.heading;
    f.file = c.file;
    f.help_key = c.help_key;
    f.procedures = bound;
    f.index = static_cast<int>(fields.size());
    fields.push_back(f);
  }
  return fields;
}

// Compile-time checks of a table (an array of Column entries): the field
// letters are distinct and headings given; table columns end left to right
// within the 80 screen columns, label fields (`labels`) leave the end column
// 0; a saved field has a file order and a save procedure, an unsaved one
// neither save nor load procedure.
template <class Table>
constexpr bool well_formed(const Table& table, bool labels) {
  int end = 0;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto& c = table[i];
    if (c.letter == 0 || c.heading.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (table[j].letter == c.letter) return false;
    if (labels ? c.end_column != 0 : (c.end_column <= end + 1 || c.end_column > 80)) return false;
    end = c.end_column;
    if (c.file.letter != 0 && (c.file.order <= 0 || !c.save)) return false;
    if (c.file.letter == 0 && (c.save || c.load)) return false;
  }
  return true;
}

// The saved fields of one row's tables (a sheet's columns and its
// subsheet's label fields) have distinct file letters and file orders.
template <class TableA, class TableB>
constexpr bool distinct_file_fields(const TableA& a, const TableB& b) {
  auto count = [&](auto same) {
    int n = 0;
    for (const auto& d : a) n += d.file.letter != 0 && same(d);
    for (const auto& d : b) n += d.file.letter != 0 && same(d);
    return n;
  };
  auto unique = [&](const auto& c) {
    return c.file.letter == 0 ||
           (count([&](const auto& d) { return d.file.letter == c.file.letter; }) == 1 &&
            count([&](const auto& d) { return d.file.order == c.file.order; }) == 1);
  };
  for (const auto& c : a)
    if (!unique(c)) return false;
  for (const auto& c : b)
    if (!unique(c)) return false;
  return true;
}
template <class Table>
constexpr bool distinct_file_fields(const Table& table) {
  using Entry = std::remove_cvref_t<decltype(table[0])>;
  return distinct_file_fields(table, std::span<const Entry>{});
}

}  // namespace calvox
