#pragma once
// The variable sheet and the variable subsheet: what typing into their
// fields does to a variable, and how a variable is shown.
//
// Rows of the variable sheet are VariableRecord pointers. A named record
// belongs to the variable table and outlives its row; an unnamed record
// (made by typing into an empty row, or by ">" on one) belongs to its row and
// is freed when the row lets go of it.
//
// How others use it
// -----------------
// - columns() and subsheet_fields() are the column tables of the variable
//   sheet and of the subsheet (sheets/column_table.h); SheetSet lays the
//   descriptors out from them.
// - ModelSheets makes one and calls install(): the descriptors of the
//   variable sheet and of the subsheet get their procedures, and the sheet
//   becomes the variable table's sheet link, so compiling a rule appends the
//   variables it names.
// - The entry procedures below are the parse procedures' bodies; the model
//   loader reaches the sheet through the same parse procedures (with the
//   load flag set), and through value_entry() for the saved value.

#include <cstdint>

#include "compiler/variable_sheet_link.h"
#include "compiler/variable_table.h"
#include "eval/number_text.h"
#include "sheets/column_table.h"
#include "sheets/model_context.h"
#include "sheets/sheet.h"
#include "sheets/units.h"

namespace calvox {

class VariableSheet : public VariableSheetLink, private SheetProcedures {
 public:
  VariableSheet(ModelContext& ctx, UnitConversions& units);
  ~VariableSheet() override;
  VariableSheet(const VariableSheet&) = delete;
  VariableSheet& operator=(const VariableSheet&) = delete;

  using Field = Column<VariableSheet, VariableRecord>;
  // The column table of the variable sheet and the label fields of its subsheet.
  static std::span<const Field> columns();
  static std::span<const Field> subsheet_fields();

  // Fills in the procedures of the variable sheet and subsheet descriptors
  // (SheetSet::unbind takes them back).
  void install();

  SheetInstance& sheet() { return ctx_.sheets.variable_sheet(); }
  VariableRecord* row(int index) { return get_row(sheet(), index).as<VariableRecord>(); }

  // ---- Variables as rows ----
  // A new unnamed variable (cell unknown); null when memory runs out.
  VariableRecord* create_variable();
  // Sets the solve-needed flag and clears the variable (state unknown, no
  // units, first guess or comment); an unnamed one is freed.
  void destroy_variable(VariableRecord* v);
  // The same clearing without freeing (the subsheet's reset).
  void clear_variable(VariableRecord& v);

  // ---- Entries (the parse procedures' bodies) ----
  FieldResult status_entry(const FieldInput& entry, VariableRecord& v);
  FieldResult input_entry(const FieldInput& entry, VariableRecord& v);
  FieldResult first_guess_entry(const FieldInput& entry, VariableRecord& v);
  // Moves the row to the named variable (or to a new unnamed one).
  FieldResult name_entry(const FieldInput& entry, VariableRecord& v);
  // Field u of the sheet: both units (display; calculation when none).
  FieldResult unit_entry(const FieldInput& entry, VariableRecord& v);
  FieldResult display_unit_entry(const FieldInput& entry, VariableRecord& v);
  FieldResult calculation_unit_entry(const FieldInput& entry, VariableRecord& v);
  FieldResult comment_entry(FieldInput& entry, VariableRecord& v);
  // A loaded value: the evaluated state and value, unconverted.
  FieldResult value_entry(const FieldInput& entry, VariableRecord& v);

  // ---- Display ----
  static void append_status(const VariableRecord& v, TextBuffer& out);
  void append_input(const VariableRecord& v, TextBuffer& out, int width, bool exact) const;
  void append_output(const VariableRecord& v, TextBuffer& out, int width, bool exact) const;
  void append_first_guess(const VariableRecord& v, TextBuffer& out, int width, bool exact) const;
  void append_unit_column(const VariableRecord& v, TextBuffer& out, bool exact) const;
  void append_title(const SheetInstance& subsheet, TextBuffer& out) const;
  const NameTable& names() const { return ctx_.names; }

  // ---- VariableSheetLink ----
  int row_count() const override;
  bool has_row(const VariableRecord& variable) const override;
  void append_row(VariableRecord& variable, bool redraw) override;
  void remove_rows_from(int count) override;
  void redraw() override;

 private:
  // One status letter: done, or the message that refuses it.
  Outcome apply_status(std::uint8_t choice, VariableRecord& v);
  void append_value(const VariableRecord& v, double value, TextBuffer& out, int width,
                    bool exact) const;
  // Moves what the row's variable holds to `to`, which takes the row.
  FieldResult transfer(VariableRecord& from, VariableRecord& to);

  // ---- SheetProcedures of the variable sheet ----
  bool makes_rows() const override { return true; }
  RowObject create_row() override { return create_variable(); }
  void destroy_row(RowObject row) override { destroy_variable(row.as<VariableRecord>()); }
  // A variable's rows are redrawn when it changes, or a unit it uses.
  bool match_rows(WindowMarks& marks, SheetInstance& sheet, const ChangeNotice& changed) override;

  // The variable subsheet's procedures.
  class Subsheet final : public SheetProcedures {
   public:
    explicit Subsheet(VariableSheet& variables) : variables_(variables) {}
    bool match_rows(WindowMarks& marks, SheetInstance& sheet, const ChangeNotice& changed) override;
    bool write_title(const SheetInstance& sheet, TextBuffer& out) const override {
      variables_.append_title(sheet, out);
      return true;
    }
    void reset(SheetInstance& sheet) override;

   private:
    VariableSheet& variables_;
  };
  Subsheet subsheet_{*this};

  ModelContext& ctx_;
  UnitConversions& units_;
  BoundColumns<VariableSheet, VariableRecord> bound_columns_{*this, columns()};
  BoundColumns<VariableSheet, VariableRecord> bound_labels_{*this, subsheet_fields()};
};

}  // namespace calvox
