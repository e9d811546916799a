#pragma once
// The rule sheet: typing a rule compiles it at once; the status column shows
// what the last solve made of it ("C" cancels and restores a rule).
//
// Rows are RuleRow objects (compiler/rule_row.h), owned by the sheet's row
// table and freed through destroy-row. Compiling goes through the Compiler,
// which appends the variables the rule names to the variable sheet and takes
// them off again when the rule does not compile.

#include "compiler/rule_row.h"
#include "sheets/column_table.h"
#include "sheets/model_context.h"
#include "sheets/sheet.h"

namespace calvox {

class RuleSheet : private SheetProcedures {
 public:
  explicit RuleSheet(ModelContext& ctx) : ctx_(ctx) {}
  RuleSheet(const RuleSheet&) = delete;
  RuleSheet& operator=(const RuleSheet&) = delete;

  using Field = Column<RuleSheet, RuleRow>;
  // The rule sheet's column table.
  static std::span<const Field> columns();

  // Fills in the rule sheet descriptor's procedures (SheetSet::unbind takes
  // them back).
  void install();

  SheetInstance& sheet() { return ctx_.sheets.rule_sheet(); }
  RuleRow* row(int index) { return get_row(sheet(), index).as<RuleRow>(); }

  RuleRow* create_rule();
  void destroy_rule(RuleRow* row);

  // ---- Entries (the parse procedures' bodies) ----
  FieldResult status_entry(const FieldInput& entry, RuleRow& row);
  // Compiles the rule; a blank one empties the row. On failure the text's
  // position is where the parser stopped.
  FieldResult rule_entry(FieldInput& entry, RuleRow& row);

  // The status as the user reads it ("> " and the error text for failures).
  static void append_status(const RuleRow& row, TextBuffer& out);

 private:
  // ---- SheetProcedures ----
  bool makes_rows() const override { return true; }
  RowObject create_row() override { return create_rule(); }
  void destroy_row(RowObject row) override { destroy_rule(row.as<RuleRow>()); }

  ModelContext& ctx_;
  BoundColumns<RuleSheet, RuleRow> bound_{*this, columns()};
};

}  // namespace calvox
