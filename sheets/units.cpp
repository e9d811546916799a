#include "sheets/units.h"

#include <cmath>

namespace calvox {

namespace {
bool needs_no_conversion(SymbolHandle from, SymbolHandle to) {
  return from == 0 || to == 0 || from == to;
}
}  // namespace

bool UnitConversions::apply(ConversionRow& row, SymbolHandle unit_of_value, double& value) {
  row.in_use = 0;
  double v = value;
  if (unit_of_value == row.from) {
    v = v * row.multiply_by + row.add_offset;
  } else {
    // Backwards: a zero factor is a division by zero (or 0/0), which fails.
    if (row.multiply_by == 0.0) return false;
    v = (v - row.add_offset) / row.multiply_by;
  }
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool UnitConversions::search(SymbolHandle a, SymbolHandle b, double& value) {
  const int last = last_row();
  for (int i = 0; i <= last; ++i) {
    ConversionRow* r = row(i);
    if (r && !r->in_use && ((r->from == a && r->to == b) || (r->from == b && r->to == a)))
      return apply(*r, a, value);
  }
  for (int i = 0; i <= last; ++i) {
    ConversionRow* r = row(i);
    if (!r || r->in_use) continue;
    SymbolHandle other;
    if (r->to == b)
      other = r->from;
    else if (r->from == b)
      other = r->to;
    else
      continue;
    if (other == 0) continue;
    r->in_use = 1;
    if (search(a, other, value)) return apply(*r, other, value);
    r->in_use = 0;
  }
  return false;
}

int UnitConversions::convert(SymbolHandle from, SymbolHandle to, double value, double& result) {
  result = value;
  if (needs_no_conversion(from, to)) return 1;
  if (!std::isfinite(value)) return 0;
  double v = value;
  if (!search(from, to, v)) return 0;
  result = v;
  return 1;
}

int UnitConversions::can_convert(SymbolHandle from, SymbolHandle to) {
  if (needs_no_conversion(from, to)) return 1;
  if (ev_.empty()) return 0;
  double converted;
  if (!convert(from, to, ev_.at(0), converted)) return 0;
  ev_.drop();
  ev_.push(converted);
  return 1;
}

void UnitConversions::derive_factors(ConversionRow& r) {
  if (!r.has_default_factors()) return;
  r.in_use = 1;
  double offset, scaled;
  const bool ok = convert(r.from, r.to, 0.0, offset) && convert(r.from, r.to, 1.0, scaled);
  r.in_use = 0;
  if (!ok) return;
  r.add_offset = offset;
  r.multiply_by = scaled - offset;
}

void UnitConversions::walk(SymbolHandle unit, const std::function<void(SymbolHandle)>& visit) {
  visit(unit);
  const int last = last_row();
  for (int i = 0; i <= last; ++i) {
    ConversionRow* r = row(i);
    if (!r || r->in_use) continue;
    SymbolHandle other;
    if (r->from == unit)
      other = r->to;
    else if (r->to == unit)
      other = r->from;
    else
      continue;
    r->in_use = 1;
    if (other != 0) walk(other, visit);
  }
}

void UnitConversions::clear_marks() {
  const int last = last_row();
  for (int i = 0; i <= last; ++i)
    if (ConversionRow* r = row(i)) r->in_use = 0;
}

void UnitConversions::connected_units(ConversionRow& start,
                                      const std::function<void(SymbolHandle)>& visit) {
  start.in_use = 1;
  const SymbolHandle first = start.from != 0 ? start.from : start.to;
  if (first != 0) walk(first, visit);
  clear_marks();
  start.in_use = 0;
}

}  // namespace calvox
