#pragma once
// The unit sheet: conversion rows typed by the user, the factors derived for
// a new pair of units, and the redraw of every variable whose units are
// connected to a changed row.

#include "sheets/column_table.h"
#include "sheets/model_context.h"
#include "sheets/sheet.h"
#include "sheets/units.h"

namespace calvox {

class UnitSheet : private SheetProcedures {
 public:
  UnitSheet(ModelContext& ctx, UnitConversions& units) : ctx_(ctx), units_(units) {}
  UnitSheet(const UnitSheet&) = delete;
  UnitSheet& operator=(const UnitSheet&) = delete;

  using Field = Column<UnitSheet, ConversionRow>;
  // The unit sheet's column table.
  static std::span<const Field> columns();

  // Fills in the unit sheet descriptor's procedures (SheetSet::unbind takes
  // them back).
  void install();

  SheetInstance& sheet() { return ctx_.sheets.unit_sheet(); }
  const NameTable& names() const { return ctx_.names; }

  // A new row (multiply-by 1, add-offset 0); null when memory runs out.
  ConversionRow* create_conversion();
  static void destroy_conversion(ConversionRow* row);

  // ---- Entries (the parse procedures' bodies) ----
  // From unit (to_unit false) or to unit; derives the factors unless loading.
  FieldResult unit_entry(const FieldInput& entry, ConversionRow& row, bool to_unit);
  // Multiply-by (offset false) or add-offset; blank restores the default.
  FieldResult factor_entry(const FieldInput& entry, ConversionRow& row, bool offset);

  // The change propagation: the row's own lines, then every variable that
  // uses a unit connected to the row.
  void propagate(SheetInstance& sheet, const ChangeNotice& changed);

 private:
  // ---- SheetProcedures ----
  bool makes_rows() const override { return true; }
  RowObject create_row() override { return create_conversion(); }
  void destroy_row(RowObject row) override { destroy_conversion(row.as<ConversionRow>()); }
  bool notify_change(SheetInstance& s, const ChangeNotice& changed) override {
    propagate(s, changed);
    return true;
  }

  ModelContext& ctx_;
  UnitConversions& units_;
  BoundColumns<UnitSheet, ConversionRow> bound_{*this, columns()};
};

}  // namespace calvox
