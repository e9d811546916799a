#include "sheets/unit_sheet.h"

#include <memory>

#include "eval/number_text.h"

namespace calvox {

namespace {
ConversionRow* as_conversion(RowObject o) { return static_cast<ConversionRow*>(o); }

// Factors are shown in full only when they differ from their defaults.
void append_factor(double value, double default_value, TextBuffer& out, int width) {
  if (value == default_value) return;
  format_number(value, kExactNumberFormat, width > 0 ? width : 25, out);
  out.trim_trailing();
}
}  // namespace

ConversionRow* UnitSheet::create_conversion() {
  auto row = std::make_unique<ConversionRow>();
  if (!row->charge.take(&ctx_.memory, ConversionRow::kRecordBytes)) return nullptr;
  return row.release();
}

void UnitSheet::destroy_conversion(ConversionRow* row) { std::unique_ptr<ConversionRow>{row}.reset(); }

int UnitSheet::unit_entry(ConversionRow& row, bool to_unit) {
  const SymbolHandle unit = ctx_.entry.blank_field ? 0 : ctx_.preparsed_name;
  (to_unit ? row.to : row.from) = unit;
  if (!ctx_.loading()) units_.derive_factors(row);
  return 0;
}

int UnitSheet::factor_entry(ConversionRow& row, bool offset) {
  double& factor = offset ? row.add_offset : row.multiply_by;
  factor = ctx_.entry.blank_field ? (offset ? 0.0 : 1.0) : ctx_.scratch.value;
  return 0;
}

void UnitSheet::propagate(SheetInstance& s, const ChangeNotice& changed) {
  Windows& ws = ctx_.windows;
  ws.begin_changes();
  ws.mark_in_windows(changed);
  // The row as the sheet holds it: the walk marks the rows it uses.
  const ConversionRow* named = notice_object<ConversionRow>(changed);
  const int index = named ? index_of_row(s.rows, named) : -1;
  if (ConversionRow* row = index >= 0 ? as_conversion(get_row(s, index)) : nullptr)
    units_.connected_units(*row, [&ws](SymbolHandle unit) { ws.mark_in_windows(UnitName{unit}); });
  ws.end_changes();
}

void UnitSheet::install() {
  SheetDescriptor& d = ctx_.sheets.unit_descriptor();
  d.create_row = [this]() -> RowObject { return create_conversion(); };
  d.destroy_row = [](RowObject o) { destroy_conversion(as_conversion(o)); };
  d.change_notify = [this](SheetInstance& s, const ChangeNotice& changed) {
    propagate(s, changed);
  };
  for (ColumnDef& c : d.columns) {
    switch (c.letter) {
      case 'f':
      case 't': {
        const bool to_unit = c.letter == 't';
        c.parse = [this, to_unit](TextBuffer&, RowObject o) {
          return o ? unit_entry(*as_conversion(o), to_unit) : 0;
        };
        c.display = [this, to_unit](RowObject o, TextBuffer& out, int, bool) {
          if (const ConversionRow* r = as_conversion(o))
            ctx_.names.append_name(to_unit ? r->to : r->from, out);
        };
        break;
      }
      case 'm':
      case 'a': {
        const bool offset = c.letter == 'a';
        c.parse = [this, offset](TextBuffer&, RowObject o) {
          return o ? factor_entry(*as_conversion(o), offset) : 0;
        };
        c.display = [offset](RowObject o, TextBuffer& out, int width, bool) {
          if (const ConversionRow* r = as_conversion(o)) {
            if (offset)
              append_factor(r->add_offset, 0.0, out, width);
            else
              append_factor(r->multiply_by, 1.0, out, width);
          }
        };
        break;
      }
      default: break;
    }
  }
}

void UnitSheet::uninstall() {
  SheetDescriptor& d = ctx_.sheets.unit_descriptor();
  d.create_row = nullptr;
  d.destroy_row = nullptr;
  d.change_notify = nullptr;
  for (ColumnDef& c : d.columns) {
    c.parse = nullptr;
    c.display = nullptr;
  }
}

}  // namespace calvox
