#pragma once
// The operator table: every operator record of the program and the function
// table through which built-in functions are found by name.
//
// How others use it
// -----------------
// - One OperatorTable per program instance. Its constructor registers the
//   operators of the rule language in their fixed order ("(", ")", ",", the
//   identity " ", unary minus "|", "+", "-", "*", "/", "^", the rule equation,
//   the six relations) and then the eight complex counterparts ("&"). They are
//   reached through ops(), never by name; only the identity (pair 6, 6) is
//   also in the function table.
// - The solver then installs the generic node solvers with
//   set_generic_solvers() and fills node solvers and handler blocks of the
//   operator records (set_handlers); the function library registers the
//   built-in functions with the registration forms below, in its list order.
// - Names given to the forms must outlive the table (string literals): the
//   record refers to the characters, it does not copy them.
// - find() looks a function up by name: exact first, then upper-cased.

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "compiler/operator_record.h"

namespace calvox {

class OperatorTable {
 public:
  static constexpr unsigned kBuckets = 32;
  static constexpr std::int16_t kFunctionPrecedence = 6;

  // The operator records in their slots.
  struct Operators {
    OperatorRecord* open = nullptr;            // "("
    OperatorRecord* close = nullptr;           // ")"
    OperatorRecord* comma = nullptr;           // ","
    OperatorRecord* identity = nullptr;        // " ", inserted for a lone operand
    OperatorRecord* negate = nullptr;          // "|", unary minus
    OperatorRecord* add = nullptr;             // "+"
    OperatorRecord* subtract = nullptr;        // "-"
    OperatorRecord* multiply = nullptr;        // "*"
    OperatorRecord* divide = nullptr;          // "/"
    OperatorRecord* power = nullptr;           // "^"
    OperatorRecord* equation = nullptr;        // "=" as the rule's equation
    OperatorRecord* equal = nullptr;           // "=" as a relation
    OperatorRecord* not_equal = nullptr;       // "<>" and "><"
    OperatorRecord* less = nullptr;            // "<"
    OperatorRecord* greater_equal = nullptr;   // ">=" and "=>"
    OperatorRecord* greater = nullptr;         // ">"
    OperatorRecord* less_equal = nullptr;      // "<=" and "=<"
    // Complex counterparts, all with the stored name "&".
    OperatorRecord* c_negate = nullptr;
    OperatorRecord* c_add = nullptr;
    OperatorRecord* c_subtract = nullptr;
    OperatorRecord* c_multiply = nullptr;
    OperatorRecord* c_divide = nullptr;
    OperatorRecord* c_equation = nullptr;
    OperatorRecord* c_equal = nullptr;
    OperatorRecord* c_not_equal = nullptr;
    // Function records the parser treats specially; set when a function of
    // that name is registered, null before.
    OperatorRecord* divide_fn = nullptr;  // "DIVIDE"
    OperatorRecord* power_fn = nullptr;   // "POWER"
    OperatorRecord* rcis = nullptr;       // "RCIS"
    OperatorRecord* rcisd = nullptr;      // "RCISD"
  };

  OperatorTable();
  OperatorTable(const OperatorTable&) = delete;
  OperatorTable& operator=(const OperatorTable&) = delete;

  const Operators& ops() const { return ops_; }

  // ---- Registration forms (each returns the new record) -----------------

  // The general form. The handler block is made only when check, evaluate or
  // an inverse is given. Records with the pair 6, 6 go into the function table.
  OperatorRecord* register_record(std::string_view name, int min_args, int max_args, int left,
                                  int right, NodeSolver node_solver, CheckHandler check,
                                  Handler evaluate, Handler inverse_first = nullptr,
                                  Handler inverse_second = nullptr);
  // 0 arguments, 6/6, the constant node solver, block (evaluate).
  OperatorRecord* register_constant(std::string_view name, Handler evaluate);
  // 1 argument, 6/6, the unary node solver, block (evaluate, check, inverse).
  OperatorRecord* register_unary_function(std::string_view name, CheckHandler check,
                                          Handler evaluate, Handler inverse);
  // 2 arguments, the given pair, the binary node solver, block (evaluate,
  // check, inverse for the first argument, inverse for the second).
  OperatorRecord* register_binary_operator(std::string_view name, int left, int right,
                                           CheckHandler check, Handler evaluate,
                                           Handler inverse_first, Handler inverse_second);
  // min..max arguments, 6/6, the given node solver, no handler block.
  OperatorRecord* register_node_function(std::string_view name, int min_args, int max_args,
                                         NodeSolver node_solver);
  // count..count arguments, the given pair and node solver, no handler block.
  OperatorRecord* register_fixed_count(std::string_view name, int count, int left, int right,
                                       NodeSolver node_solver);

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
  OperatorRecord* make(std::string_view name, int min_args, int max_args, int left, int right,
                       NodeSolver node_solver, GenericSolver generic, RegistrationForm form,
                       const HandlerBlock& block);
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
