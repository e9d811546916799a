/*
 * Holds the behaviour of the unit sheet: making conversion rows, storing what is typed into them,
 * showing and saving their fields, and marking windows after a change. install connects it to the
 * unit sheet's descriptor; the column table then leads each field to its show, parse and save
 * function, and the parse functions end in unit_entry or factor_entry. A factor at its default, 1
 * or 0, counts as not given throughout: it is shown empty and left out when saving.
 */
#include "sheets/unit_sheet.h"

#include <memory>

#include "eval/number_text.h"

namespace calvox {

namespace {
ConversionRow* as_conversion(RowObject o) { return o.as<ConversionRow>(); }

// Factors are shown in full only when they differ from their defaults.
void append_factor(double value, double default_value, TextBuffer& out, int width) {
  // An exact comparison, so a multiply-by typed as 1 is shown empty too.
  if (value == default_value) return;
  format_number(value, kExactNumberFormat, width > 0 ? width : 25, out);
  out.trim_trailing();
}
}  // namespace

// The charge is taken before the row is released, so a refusal frees the row and returns null.
// Otherwise the caller owns the row and ends it with destroy_conversion.
ConversionRow* UnitSheet::create_conversion() {
  auto row = std::make_unique<ConversionRow>();
  if (!row->charge.take(&ctx_.memory, ConversionRow::kRecordBytes)) return nullptr;
  return row.release();
}

// Null is allowed and does nothing.
void UnitSheet::destroy_conversion(ConversionRow* row) {
  std::unique_ptr<ConversionRow>{row}.reset();
}

FieldResult UnitSheet::unit_entry(const FieldInput& entry, ConversionRow& row, bool to_unit) {
  (to_unit ? row.to : row.from) = entry.blank ? 0 : entry.name;
  // With one unit still 0, the conversions return 0 and 1 unchanged and the row keeps its
  // defaults. With both given and another row saying a to b times 2, they return 0 and 2, so
  // offset 0 and factor 2 are stored. Loading skips this, because a factor missing from a file
  // means the default.
  if (!ctx_.loading()) units_.derive_factors(row);
  return FieldResult::stored();
}

FieldResult UnitSheet::factor_entry(const FieldInput& entry, ConversionRow& row, bool offset) {
  double& factor = offset ? row.add_offset : row.multiply_by;
  // Relies on the entry already holding a number; nothing is checked here.
  factor = entry.blank ? (offset ? 0.0 : 1.0) : entry.value.value;
  return FieldResult::stored();
}

void UnitSheet::propagate(SheetInstance& s, const ChangeNotice& changed) {
  Windows& ws = ctx_.windows;
  // Every path below must reach end_changes, so a row that is not found skips the marking instead
  // of returning.
  ws.begin_changes();
  ws.mark_in_windows(changed);
  // The row as the sheet holds it: the walk marks the rows it uses.
  const ConversionRow* named = notice_object<ConversionRow>(changed);
  // -1 when the notice names no conversion row or one the sheet does not hold; then only the
  // notice's own marks are made.
  const int index = named ? index_of_row(s.rows, named) : -1;
  if (ConversionRow* row = index >= 0 ? as_conversion(get_row(s, index)) : nullptr)
    for (SymbolHandle unit : units_.connected_units(*row)) ws.mark_in_windows(UnitName{unit});
  ws.end_changes();
}

namespace {

using Field = UnitSheet::Field;
using Row = ConversionRow;

void show_from(const UnitSheet& s, const Row& r, TextBuffer& out, int, bool) {
  s.names().append_name(r.from, out);
}
void show_to(const UnitSheet& s, const Row& r, TextBuffer& out, int, bool) {
  s.names().append_name(r.to, out);
}
void show_multiply_by(const UnitSheet&, const Row& r, TextBuffer& out, int width, bool) {
  append_factor(r.multiply_by, 1.0, out, width);
}
void show_add_offset(const UnitSheet&, const Row& r, TextBuffer& out, int width, bool) {
  append_factor(r.add_offset, 0.0, out, width);
}
FieldResult parse_from(UnitSheet& s, Row& r, FieldInput& e) { return s.unit_entry(e, r, false); }
FieldResult parse_to(UnitSheet& s, Row& r, FieldInput& e) { return s.unit_entry(e, r, true); }
FieldResult parse_multiply_by(UnitSheet& s, Row& r, FieldInput& e) {
  return s.factor_entry(e, r, false);
}
FieldResult parse_add_offset(UnitSheet& s, Row& r, FieldInput& e) {
  return s.factor_entry(e, r, true);
}

bool save_from(const UnitSheet& s, const Row& r, TextBuffer& out) {
  return save_name_field(s.names(), r.from, out);
}
bool save_to(const UnitSheet& s, const Row& r, TextBuffer& out) {
  return save_name_field(s.names(), r.to, out);
}
// False means nothing to write. Leaving out a default loses nothing, since a new row starts with
// it.
bool save_factor(double value, double default_value, TextBuffer& out) {
  if (value == default_value) return false;
  format_double_for_copying(value, out, -1, 1);
  return true;
}
bool save_multiply_by(const UnitSheet&, const Row& r, TextBuffer& out) {
  return save_factor(r.multiply_by, 1.0, out);
}
bool save_add_offset(const UnitSheet&, const Row& r, TextBuffer& out) {
  return save_factor(r.add_offset, 0.0, out);
}

// A storage file keeps a conversion row as the fields f, t, m, a.
// clang-format off
constexpr Field kColumns[] = {
    // letter, end column, kind, heading, display, parse, file letter and order, save
    {'f', 10, kKindUnitName, "From", show_from, parse_from, {'f', 1}, save_from},
    {'t', 20, kKindUnitName, "To", show_to, parse_to, {'t', 2}, save_to},
    {'m', 34, kKindNumeric, "Multiply By", show_multiply_by, parse_multiply_by, {'m', 3},
     save_multiply_by},
    {'a', 48, kKindNumeric, "Add Offset", show_add_offset, parse_add_offset, {'a', 4},
     save_add_offset},
};
// clang-format on

static_assert(well_formed(kColumns, false));
static_assert(distinct_file_fields(kColumns));

}  // namespace

// The table is static, so the span may be kept; bound_ is built from it.
std::span<const Field> UnitSheet::columns() { return kColumns; }

void UnitSheet::install() {
  SheetDescriptor& d = ctx_.sheets.unit_descriptor();
  // The descriptor now points to this object and to bound_, so both must stay alive while it uses
  // them.
  d.procedures = this;
  d.columns = make_fields(columns(), &bound_);
}

}  // namespace calvox
