#pragma once
// Unit conversion over the rows of the unit sheet.
//
// A conversion row states: value in `to` = value in `from` * multiply_by +
// add_offset. Read backwards it gives (value - add_offset) / multiply_by.
// The converter finds a chain of rows between two units by a depth-first
// search in row order (each row used at most once on a path; rows whose
// in-use mark is set are left out) and applies the chain only once the path
// is complete, so a failed search leaves the value as it was. The search
// enters a row only when the target can still be reached from the row's
// other unit without the rows already on the path: it never backtracks, so
// it takes the chain the plain search would take, in time polynomial in the
// number of rows, and finds at once that there is none. An arithmetic failure
// on the chain fails the conversion.
//
// How others use it
// -----------------
// - UnitConversions is made with the program's Evaluator and the unit sheet.
//   convert() is what value entry (display unit to calculation unit) and every
//   display of a variable's value (calculation unit to display unit) use. A
//   missing unit, or twice the same unit, needs no conversion.
// - convert() works on plain doubles and never touches the evaluator, so it
//   may run while a solver has the sheets redrawn; can_convert() is the same
//   on the top of the value stack.
// - connected_units() walks the rows reachable from one unit; the unit sheet's
//   change propagation redraws every variable using one of them.

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/memory.h"
#include "eval/evaluator.h"
#include "eval/number_text.h"
#include "eval/value.h"
#include "sheets/sheet.h"

namespace calvox {

struct ConversionRow {
  // Accounted size: two unit references, two doubles, the in-use mark.
  static constexpr std::size_t kRecordBytes = 22;

  SymbolHandle from = 0;  // 0: none
  SymbolHandle to = 0;
  double multiply_by = 1.0;
  double add_offset = 0.0;
  std::int16_t in_use = 0;
  MemoryCharge charge;

  bool has_default_factors() const { return multiply_by == 1.0 && add_offset == 0.0; }
};

// One row of a chain: its index on the unit sheet and whether it is read
// backwards (from its to unit to its from unit).
struct ConversionStep {
  int row = 0;
  bool backwards = false;
  bool operator==(const ConversionStep&) const = default;
};

// The rows a conversion applies, in the order it applies them.
struct ConversionChain {
  std::array<ConversionStep, RowTable::kSlots> steps{};
  int length = 0;
};

// How to convert from one unit to another, found once so that many values can
// be converted while the unit sheet stays as it is.
struct UnitRoute {
  bool found = false;  // a chain exists (or none is needed)
  bool same = false;   // no conversion is needed
  ConversionChain chain;
};

class UnitConversions {
 public:
  UnitConversions(Evaluator& ev, SheetInstance& unit_sheet) : ev_(ev), sheet_(unit_sheet) {}
  UnitConversions(const UnitConversions&) = delete;
  UnitConversions& operator=(const UnitConversions&) = delete;

  // True when converted (or no conversion was needed), false when no chain was
  // found or its arithmetic failed; `result` receives the converted value, or
  // the unchanged value on failure.
  bool convert(SymbolHandle from, SymbolHandle to, double value, double& result);
  // The same along a route found before; the rows must not have changed since.
  bool convert(const UnitRoute& route, double value, double& result) const;
  UnitRoute route(SymbolHandle from, SymbolHandle to) const;
  // The same on the top of the value stack: true with the top replaced by the
  // converted value (or left alone when no conversion is needed); false with
  // the top unchanged.
  bool can_convert(SymbolHandle from, SymbolHandle to);

  // The chain convert() applies from one unit to another (two different,
  // non-null units); false when the rows give none.
  bool find_chain(SymbolHandle from, SymbolHandle to, ConversionChain& chain) const;

  // Gives a row that still has the default factors (1 and 0) the factors the
  // other rows imply between its two units; the defaults stay when they imply
  // none.
  void derive_factors(ConversionRow& row);

  // The units reachable from `start` through the rows, each row used once
  // (the starting row counts as used): a unit of the row's, then one more for
  // each row the walk uses, in the order they are reached.
  struct UnitList {
    std::array<SymbolHandle, RowTable::kSlots + 1> units{};
    int count = 0;
    const SymbolHandle* begin() const { return units.data(); }
    const SymbolHandle* end() const { return units.data() + count; }
  };
  UnitList connected_units(ConversionRow& start);

  // The row at index, or null.
  ConversionRow* row(int index) const { return get_row(sheet_, index).as<ConversionRow>(); }
  int last_row() const { return calvox::last_row(sheet_); }

 private:
  static bool apply(const ConversionRow& row, bool backwards, double& value);
  void walk(SymbolHandle unit, UnitList& reached);
  void clear_marks();

  Evaluator& ev_;
  SheetInstance& sheet_;
};

// The NumberFormat's unit converter for one variable's pair of units.
class VariableUnits : public UnitConverter {
 public:
  VariableUnits(UnitConversions& units, SymbolHandle calculation, SymbolHandle display)
      : units_(units), calculation_(calculation), display_(display) {}
  bool to_display(double value, double& result) const override {
    return units_.convert(calculation_, display_, value, result);
  }
  bool from_display(double value, double& result) const override {
    return units_.convert(display_, calculation_, value, result);
  }

 private:
  UnitConversions& units_;
  SymbolHandle calculation_;
  SymbolHandle display_;
};

// The same along routes found before (a table's column), both ways.
class RouteUnits : public UnitConverter {
 public:
  RouteUnits(const UnitConversions& units, const UnitRoute& to_display,
             const UnitRoute& from_display)
      : units_(units), to_display_(to_display), from_display_(from_display) {}
  bool to_display(double value, double& result) const override {
    return units_.convert(to_display_, value, result);
  }
  bool from_display(double value, double& result) const override {
    return units_.convert(from_display_, value, result);
  }

 private:
  const UnitConversions& units_;
  const UnitRoute& to_display_;
  const UnitRoute& from_display_;
};

}  // namespace calvox
