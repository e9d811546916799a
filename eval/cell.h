#pragma once
// Value cells: one per variable, per literal and per node result.
//
// A cell is known when its state is below kUnknown; its value is meaningful
// only then.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "eval/value.h"

namespace calvox {

enum CellState : std::int16_t {
  kConstant = 1,             // literal in a rule; never reset
  kInput = 2,                // given by the user
  kGuess = 3,                // first guess for the Iterative Solver
  kComputed = 4,             // found by solving
  kResidual = 5,             // left side minus right side under iteration
  kComputedError = 7,        // computed, but a rule using it failed
  kComputedOverdefined = 8,  // computed, but a rule using it is inconsistent
  kInputOverdefined = 9,     // input used by an inconsistent rule
  kUnknown = 10,             // no value (new cells, reset, status blank)
  kError = 11,               // node evaluation failed
  kUnitError = 12,           // shown as a unit error; nothing sets it
};

struct Node;
struct VariableRecord;
struct ValueCell;

// What a cell belongs to: the node whose result it is, the variable record
// that holds it, itself (the compiler's shared zero cell), or nothing (a
// literal, freed with the rule that uses it).
using CellOwner = std::variant<std::monostate, Node*, VariableRecord*, ValueCell*>;

// Accounted size of a cell in the compact record layout: state, value, owner.
inline constexpr std::size_t kCellRecordBytes = 12;

struct ValueCell {
  std::int16_t state = kUnknown;
  double value = 0.0;
  CellOwner owner;
};

// The cell's owner if it is a T (a Node, a VariableRecord or a ValueCell); null otherwise.
template <class T>
T* cell_owner(const ValueCell& c) {
  T* const* p = std::get_if<T*>(&c.owner);
  return p ? *p : nullptr;
}

// Result of classify().
inline constexpr int kClassMissing = 0;
inline constexpr int kClassNumeric = 1;
inline constexpr int kClassSymbolic = 100;

inline bool is_known_state(std::int16_t state) { return state < kUnknown; }
inline bool is_known(const ValueCell* c) { return c && is_known_state(c->state); }

inline ValueCell make_constant_cell(double x) { return ValueCell{kConstant, x, {}}; }
inline ValueCell make_constant_symbol_cell(SymbolHandle h) {
  return ValueCell{kConstant, make_symbol(h), {}};
}

inline void set_computed_value(ValueCell& c, double x) {
  c.state = kComputed;
  c.value = x;
}
inline void set_computed_symbol(ValueCell& c, SymbolHandle h) {
  c.state = kComputed;
  c.value = make_symbol(h);
}

// Copies state and value; the target keeps its owner.
inline void copy_cell(const ValueCell& from, ValueCell& to) {
  to.state = from.state;
  to.value = from.value;
}

// Before every solve: 9 becomes 2; 4 and above become 10; 1, 2, 3 stay.
inline void reset_cell(ValueCell& c) {
  if (c.state == kInputOverdefined)
    c.state = kInput;
  else if (c.state >= kComputed)
    c.state = kUnknown;
}

inline bool is_input(const ValueCell& c) {
  return c.state == kInput || c.state == kInputOverdefined;
}
inline bool is_output(const ValueCell& c) {
  return c.state == kComputed || c.state == kComputedError || c.state == kComputedOverdefined;
}

// The value when the cell exists, is known and holds a number.
inline std::optional<double> numeric_value_of(const ValueCell* c) {
  if (is_known(c) && is_numeric(c->value)) return c->value;
  return std::nullopt;
}

// The symbol handle when the cell exists, is known and is non-numeric; else 0.
inline SymbolHandle symbol_of(const ValueCell* c) {
  if (is_known(c) && is_non_numeric(c->value)) return symbol_handle_of(c->value);
  return 0;
}

// kClassMissing (missing or unknown), kClassNumeric or kClassSymbolic.
inline int classify(const ValueCell* c) {
  if (!is_known(c)) return kClassMissing;
  return is_numeric(c->value) ? kClassNumeric : kClassSymbolic;
}

// Both numeric: approximately equal values; both symbolic: equal handles;
// anything else: not equal.
bool cells_equal(const ValueCell* a, const ValueCell* b);

}  // namespace calvox
