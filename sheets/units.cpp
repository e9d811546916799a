#include "sheets/units.h"

#include <bit>
#include <cmath>
#include <limits>

namespace calvox {

namespace {
bool needs_no_conversion(SymbolHandle from, SymbolHandle to) {
  return from == 0 || to == 0 || from == to;
}

// A set of unit-sheet rows, one bit per row index.
using RowSet = std::uint32_t;
static_assert(RowTable::kSlots <= std::numeric_limits<RowSet>::digits,
              "a row set holds every row index");

RowSet bit(int index) { return RowSet{1} << index; }

bool has_unit(const ConversionRow& r, SymbolHandle unit) { return r.from == unit || r.to == unit; }

// The rows a search may use, with what its reachability test needs: for each
// row, the usable rows that share its from unit and its to unit.
class UsableRows {
 public:
  explicit UsableRows(const UnitConversions& units) {
    last_ = units.last_row();
    for (int i = 0; i <= last_; ++i) {
      rows_[i] = units.row(i);
      if (rows_[i] && !rows_[i]->in_use) usable_ |= bit(i);
    }
  }

  const ConversionRow* row(int i) const { return rows_[i]; }
  int last() const { return last_; }
  RowSet usable() const { return usable_; }

  // The usable rows that have `unit` as from or to unit.
  RowSet at(SymbolHandle unit) const {
    RowSet set = 0;
    for (int i = 0; i <= last_; ++i)
      if ((usable_ & bit(i)) && has_unit(*rows_[i], unit)) set |= bit(i);
    return set;
  }

  // The usable rows sharing row i's to unit (to_end) or its from unit.
  RowSet sharing(int i, bool to_end) {
    if (!sharing_known_) find_sharing();
    return to_end ? at_to_[i] : at_from_[i];
  }

  // Whether some row of `start` is linked to some row of `target` through
  // rows of `allowed` that share units: then a path leads from a unit of the
  // start rows to a unit of the target rows.
  bool linked(RowSet start, RowSet target, RowSet allowed) {
    if (!sharing_known_) find_sharing();
    RowSet reached = start & allowed;
    RowSet pending = reached;
    while (pending && !(reached & target)) {
      const int i = std::countr_zero(pending);
      pending &= pending - 1;
      const RowSet next = (at_from_[i] | at_to_[i]) & allowed & ~reached;
      reached |= next;
      pending |= next;
    }
    return (reached & target) != 0;
  }

 private:
  void find_sharing() {
    for (int i = 0; i <= last_; ++i) {
      if (!(usable_ & bit(i))) continue;
      if (rows_[i]->from != 0) at_from_[i] = at(rows_[i]->from);
      if (rows_[i]->to != 0) at_to_[i] = at(rows_[i]->to);
    }
    sharing_known_ = true;
  }

  std::array<const ConversionRow*, RowTable::kSlots> rows_{};
  int last_ = -1;
  RowSet usable_ = 0;
  bool sharing_known_ = false;
  std::array<RowSet, RowTable::kSlots> at_from_{};
  std::array<RowSet, RowTable::kSlots> at_to_{};
};
}  // namespace

bool UnitConversions::apply(const ConversionRow& row, bool backwards, double& value) {
  double v = value;
  if (!backwards) {
    v = v * row.multiply_by + row.add_offset;
  } else {
    // A zero factor is a division by zero (or 0/0), which fails.
    if (row.multiply_by == 0.0) return false;
    v = (v - row.add_offset) / row.multiply_by;
  }
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// Searching a chain from a to b: a usable row between a and b ends it;
// otherwise the rows with b as one unit and a non-null other unit d are tried
// in row order, each taken out of use, continuing with a chain from a to d.
// A row is tried only when a is reachable from d without the rows in use, so
// the first row tried is the one a plain depth-first search would end up with
// and the search never has to back out of a row.
bool UnitConversions::find_chain(SymbolHandle a, SymbolHandle b, ConversionChain& chain) const {
  chain.length = 0;
  UsableRows rows(*this);
  RowSet allowed = rows.usable();
  RowSet at_a = 0;
  // The rows entered, from b towards a; applied in the opposite order.
  std::array<ConversionStep, RowTable::kSlots> entered{};
  int depth = 0;
  for (SymbolHandle target = b;;) {
    int direct = -1;
    for (int i = 0; i <= rows.last() && direct < 0; ++i) {
      const ConversionRow* r = rows.row(i);
      if ((allowed & bit(i)) &&
          ((r->from == a && r->to == target) || (r->from == target && r->to == a)))
        direct = i;
    }
    if (direct >= 0) {
      chain.steps[0] = {direct, rows.row(direct)->from != a};
      chain.length = depth + 1;
      for (int k = 0; k < depth; ++k) chain.steps[k + 1] = entered[depth - 1 - k];
      return true;
    }
    if (depth == 0) at_a = rows.at(a);
    bool entered_row = false;
    for (int i = 0; i <= rows.last() && !entered_row; ++i) {
      if (!(allowed & bit(i))) continue;
      const ConversionRow* r = rows.row(i);
      SymbolHandle other;
      bool to_end;  // the other unit is the row's to unit
      if (r->to == target) {
        other = r->from;
        to_end = false;
      } else if (r->from == target) {
        other = r->to;
        to_end = true;
      } else {
        continue;
      }
      if (other == 0) continue;
      const RowSet rest = allowed & ~bit(i);
      if (!rows.linked(rows.sharing(i, to_end), at_a, rest)) continue;
      allowed = rest;
      entered[depth++] = {i, other != r->from};
      target = other;
      entered_row = true;
    }
    // Only the first step can find no way on: every row entered leads on.
    if (!entered_row) return false;
  }
}

bool UnitConversions::convert(SymbolHandle from, SymbolHandle to, double value, double& result) {
  result = value;
  if (needs_no_conversion(from, to)) return true;
  if (!std::isfinite(value)) return false;
  return convert(route(from, to), value, result);
}

UnitRoute UnitConversions::route(SymbolHandle from, SymbolHandle to) const {
  UnitRoute r;
  r.same = needs_no_conversion(from, to);
  r.found = r.same || find_chain(from, to, r.chain);
  return r;
}

bool UnitConversions::convert(const UnitRoute& route, double value, double& result) const {
  result = value;
  if (route.same) return true;
  if (!route.found || !std::isfinite(value)) return false;
  const ConversionChain& chain = route.chain;
  double v = value;
  for (int k = 0; k < chain.length; ++k)
    if (!apply(*row(chain.steps[k].row), chain.steps[k].backwards, v)) return false;
  result = v;
  return true;
}

bool UnitConversions::can_convert(SymbolHandle from, SymbolHandle to) {
  if (needs_no_conversion(from, to)) return true;
  if (ev_.empty()) return false;
  double converted;
  if (!convert(from, to, ev_.at(0), converted)) return false;
  ev_.drop();
  ev_.push(converted);
  return true;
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

void UnitConversions::walk(SymbolHandle unit, UnitList& reached) {
  // One entry for the start and one per row used: never more than the list holds.
  reached.units[static_cast<std::size_t>(reached.count++)] = unit;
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
    if (other != 0) walk(other, reached);
  }
}

void UnitConversions::clear_marks() {
  const int last = last_row();
  for (int i = 0; i <= last; ++i)
    if (ConversionRow* r = row(i)) r->in_use = 0;
}

UnitConversions::UnitList UnitConversions::connected_units(ConversionRow& start) {
  UnitList reached;
  start.in_use = 1;
  const SymbolHandle first = start.from != 0 ? start.from : start.to;
  if (first != 0) walk(first, reached);
  clear_marks();
  start.in_use = 0;
  return reached;
}

}  // namespace calvox
