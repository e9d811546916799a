#pragma once
// The operator table: every operator record of the program and the function
// table through which built-in functions are found by name.
//
// How others use it
// -----------------
// - One OperatorTable per program instance. Its constructor registers the
//   operators of the rule language from its priority table, in their fixed
//   order ("(", ")", ",", the identity " ", unary minus "|", "+", "-", "*",
//   "/", "^", the rule equation, the six relations, then the eight complex
//   counterparts "&"). They are reached through ops(), never by name; only the
//   identity (a function to the parser) is also in the function table.
// - The solver then installs the generic node solvers with
//   set_generic_solvers() and fills node solvers and handler blocks of the
//   operator records (set_handlers); the function library registers the
//   built-in functions from its list of FunctionEntry, in list order.
// - Names given to the table must outlive it (string literals): the record
//   refers to the characters, it does not copy them.
// - find() looks a function up by name: exact first, then upper-cased.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/operator_record.h"

namespace calvox {

// The operator records in their slots.
struct OperatorSlots {
  OperatorRecord* open = nullptr;           // "("
  OperatorRecord* close = nullptr;          // ")"
  OperatorRecord* comma = nullptr;          // ","
  OperatorRecord* identity = nullptr;       // " ", inserted for a lone operand
  OperatorRecord* negate = nullptr;         // "|", unary minus
  OperatorRecord* add = nullptr;            // "+"
  OperatorRecord* subtract = nullptr;       // "-"
  OperatorRecord* multiply = nullptr;       // "*"
  OperatorRecord* divide = nullptr;         // "/"
  OperatorRecord* power = nullptr;          // "^"
  OperatorRecord* equation = nullptr;       // "=" as the rule's equation
  OperatorRecord* equal = nullptr;          // "=" as a relation
  OperatorRecord* not_equal = nullptr;      // "<>" and "><"
  OperatorRecord* less = nullptr;           // "<"
  OperatorRecord* greater_equal = nullptr;  // ">=" and "=>"
  OperatorRecord* greater = nullptr;        // ">"
  OperatorRecord* less_equal = nullptr;     // "<=" and "=<"
  // Complex counterparts, all with the stored name "&".
  OperatorRecord* c_negate = nullptr;
  OperatorRecord* c_add = nullptr;
  OperatorRecord* c_subtract = nullptr;
  OperatorRecord* c_multiply = nullptr;
  OperatorRecord* c_divide = nullptr;
  OperatorRecord* c_equation = nullptr;
  OperatorRecord* c_equal = nullptr;
  OperatorRecord* c_not_equal = nullptr;
  // Function records the parser and the complex operators treat specially;
  // set by the function entry that names the slot, null before.
  OperatorRecord* divide_fn = nullptr;  // "DIVIDE"
  OperatorRecord* power_fn = nullptr;   // "POWER"
  OperatorRecord* rcis = nullptr;       // "RCIS"
  OperatorRecord* rcisd = nullptr;      // "RCISD"
};

// A slot of OperatorSlots, named in a table: &OperatorSlots::power_fn.
using OperatorSlot = OperatorRecord* OperatorSlots::*;

// Everything the record of a built-in function is made from: one line of a
// function list, made by one of the builders, which are the registration
// forms. A builder takes what its form needs by reference (a unary function's
// evaluate handler, a node-level function's node solver), so an entry cannot
// leave it out; it fills what the form fixes (argument counts, the generic
// node solver). fault() checks the rest, so a list can be checked at compile
// time.
struct FunctionEntry {
  using HandlerFn = void(Evaluator&);
  using NodeSolverFn = bool(DirectSolver&, Node&);

  std::string_view name;  // in capitals; found in any letter case
  RegistrationForm form = RegistrationForm::kGeneral;
  std::uint8_t min_args = 0;
  std::uint8_t max_args = 0;
  HandlerBlock handlers;             // evaluate, check, inverses
  NodeSolver node_solver = nullptr;  // none: the generic node solver of the form
  ExtraCell extra = ExtraCell::kNone;
  OperatorSlot slot = nullptr;  // the slot that keeps the record, if any

  // No arguments, the constant node solver.
  static constexpr FunctionEntry constant(std::string_view name, HandlerFn& evaluate) {
    return {.name = name, .form = RegistrationForm::kConstant, .handlers = {.evaluate = evaluate}};
  }
  // One argument, the unary node solver unless `node_solver` replaces it.
  static constexpr FunctionEntry unary(std::string_view name, HandlerFn& evaluate,
                                       CheckHandler check = nullptr, Handler inverse = nullptr,
                                       NodeSolver node_solver = nullptr) {
    return {.name = name,
            .form = RegistrationForm::kUnaryFunction,
            .min_args = 1,
            .max_args = 1,
            .handlers = {evaluate, check, {inverse, nullptr}},
            .node_solver = node_solver};
  }
  // The same entry with the evaluate handler's range (HandlerBlock::range).
  constexpr FunctionEntry with_range(double range) const {
    FunctionEntry e = *this;
    e.handlers.range = range;
    return e;
  }
  // The same entry with the library function its evaluate handler applies
  // (HandlerBlock::library).
  constexpr FunctionEntry with_library(double (*library)(double)) const {
    FunctionEntry e = *this;
    e.handlers.library = library;
    return e;
  }
  // Two arguments, the binary node solver unless `node_solver` replaces it.
  static constexpr FunctionEntry binary(std::string_view name, HandlerFn& evaluate,
                                        CheckHandler check = nullptr,
                                        Handler inverse_first = nullptr,
                                        Handler inverse_second = nullptr,
                                        NodeSolver node_solver = nullptr) {
    return {.name = name,
            .form = RegistrationForm::kBinaryOperator,
            .min_args = 2,
            .max_args = 2,
            .handlers = {evaluate, check, {inverse_first, inverse_second}},
            .node_solver = node_solver};
  }
  // min..max arguments; the node solver does all the work.
  static constexpr FunctionEntry node_function(std::string_view name, int min_args, int max_args,
                                               NodeSolverFn& node_solver) {
    return {.name = name,
            .form = RegistrationForm::kNodeFunction,
            .min_args = static_cast<std::uint8_t>(min_args),
            .max_args = static_cast<std::uint8_t>(max_args),
            .handlers = {},
            .node_solver = node_solver};
  }
  // Exactly `count` arguments; the node solver does all the work.
  static constexpr FunctionEntry fixed_count(std::string_view name, int count,
                                             NodeSolverFn& node_solver,
                                             ExtraCell extra = ExtraCell::kNone,
                                             OperatorSlot slot = nullptr) {
    return {.name = name,
            .form = RegistrationForm::kFixedCount,
            .min_args = static_cast<std::uint8_t>(count),
            .max_args = static_cast<std::uint8_t>(count),
            .handlers = {},
            .node_solver = node_solver,
            .extra = extra,
            .slot = slot};
  }

  // What is wrong with the entry, or null when nothing is. (Handlers are not
  // compared with null here: GCC cannot do that at compile time when it keeps
  // null-pointer checks, as in the sanitizer build; the builders see to them.)
  constexpr const char* fault() const {
    if (name.empty()) return "no name";
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
        return "a name not in capitals (a typed name is found upper-cased)";
    if (min_args > max_args) return "a minimum above the maximum";
    if (extra == ExtraCell::kUnused) return "an unused extra cell";
    const bool counts = min_args == max_args;
    switch (form) {
      case RegistrationForm::kConstant:
        return max_args == 0 ? nullptr : "a constant with arguments";
      case RegistrationForm::kUnaryFunction:
        return counts && max_args == 1 ? nullptr : "a unary function without one argument";
      case RegistrationForm::kBinaryOperator:
        return counts && max_args == 2 ? nullptr : "a binary function without two arguments";
      case RegistrationForm::kFixedCount:
        return counts ? nullptr : "a fixed-count function whose counts differ";
      case RegistrationForm::kNodeFunction: return nullptr;
      case RegistrationForm::kGeneral: break;
    }
    return "not a function form";
  }
};

// The index of the first entry of a function list that has a fault, repeats
// an earlier name or takes an earlier entry's slot; the list's size when
// there is none.
constexpr std::size_t first_faulty_entry(std::span<const FunctionEntry> list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].fault()) return i;
    for (std::size_t j = 0; j < i; ++j)
      if (list[j].name == list[i].name || (list[i].slot && list[j].slot == list[i].slot)) return i;
  }
  return list.size();
}

class OperatorTable {
 public:
  static constexpr unsigned kBuckets = 32;
  using Operators = OperatorSlots;

  OperatorTable();
  OperatorTable(const OperatorTable&) = delete;
  OperatorTable& operator=(const OperatorTable&) = delete;

  const Operators& ops() const { return ops_; }

  // ---- Registration -------------------------------------------------------

  // Makes the record of a built-in function from its entry: the entry's form,
  // counts, handler block (none when empty), node solver (the generic one of
  // the form when none is given), extra cell and slot; precedence level
  // kFunction; entered in the function table.
  OperatorRecord* register_function(const FunctionEntry& entry);

  // ---- Filling in what the layers above provide -------------------------

  // Replaces the record's handler block (an empty block leaves none).
  void set_handlers(OperatorRecord& record, const HandlerBlock& block);
  // Installs the generic node solvers: every record registered with one of
  // them whose node solver is still none gets it, and later registrations
  // use them directly.
  void set_generic_solvers(NodeSolver constant, NodeSolver unary, NodeSolver binary);

  // ---- Lookups -----------------------------------------------------------

  // The function-table record whose name compares equal (trailing blanks
  // ignored), trying the name as given and then upper-cased ("a".."z" only).
  OperatorRecord* find(std::string_view name) const;
  // The complex counterpart the parser substitutes when an operand is complex:
  // unary minus, "+", "-", "*", "/", the rule equation, the relational "=" and
  // "<>" have one; POWER is its own; null for every other record.
  OperatorRecord* complex_counterpart(const OperatorRecord& record) const;

  // Every record in registration order.
  const std::vector<OperatorRecord*>& records() const { return order_; }

  // The function-table bucket of a name (the 32-bucket name hash).
  static unsigned bucket_of(std::string_view name);

 private:
  // Stores the record (with its handler block unless empty), gives it the
  // generic node solver it names when it has none, and enters a function in
  // the function table.
  OperatorRecord* add(const OperatorRecord& shape, const HandlerBlock& block);
  OperatorRecord* find_exact(std::string_view name) const;
  NodeSolver generic_solver(GenericSolver g) const;

  std::deque<OperatorRecord> storage_;
  std::deque<HandlerBlock> blocks_;
  std::vector<OperatorRecord*> order_;
  OperatorRecord* buckets_[kBuckets] = {};
  Operators ops_;
  NodeSolver constant_solver_ = nullptr;
  NodeSolver unary_solver_ = nullptr;
  NodeSolver binary_solver_ = nullptr;
};

}  // namespace calvox
