#pragma once
// Operator records and handler blocks.
//
// One record per operator and built-in function, made once at start-up by the
// OperatorTable (operator_table.h) and never freed before the table. The
// parser reads the name, the kind, the argument counts and the precedence
// pair; the solvers read the node solver and the handler block.
//
// How others use it
// -----------------
// - Built-in functions are made complete from their FunctionEntry. The solver
//   fills in node solvers and handler blocks of the operator records after the
//   table has made them: `record.node_solver = ...` and
//   `table.set_handlers(record, HandlerBlock{...})`. A null node solver or a
//   null handler means "none": a node whose record has no node solver stays
//   unsolved, a missing inverse means the argument cannot be solved for.
// - The three generic node solvers (constant, unary, binary) live above this
//   folder; a record registered with one of them remembers which one in
//   `generic`, and OperatorTable::set_generic_solvers fills the slot in.
// - Handlers work on the Evaluator's value stack (eval/evaluator.h): the
//   operands are on the stack, the last on top; an evaluate or inverse handler
//   leaves one result, a check handler consumes what it uses and returns
//   true when the values agree. Failures are reported only through
//   the evaluator's error code.

#include <cstdint>
#include <string_view>

namespace calvox {

class Evaluator;     // eval/evaluator.h
class DirectSolver;  // the solver that runs node solvers (solver/)
struct Node;         // compiler/node.h

// Evaluate and inverse handlers: operands on the stack -> one result.
using Handler = void (*)(Evaluator&);
// Check handlers: result and arguments on the stack -> true when they agree.
using CheckHandler = bool (*)(Evaluator&);
// Node solvers: called with the node; true when something changed.
using NodeSolver = bool (*)(DirectSolver&, Node&);

struct HandlerBlock {
  Handler evaluate = nullptr;
  CheckHandler check = nullptr;
  // The inverse list: inverse[0] solves the first argument from the result
  // (and, for two arguments, the second argument); inverse[1] solves the
  // second argument from the result and the first. One-argument records use
  // inverse[0] only.
  Handler inverse[2] = {nullptr, nullptr};
  // Above 0: for every number the evaluate handler of a one-argument record
  // gives a number of at most this size and never an error (SIN: 1), so a
  // solver may leave a result no one reads uncomputed without missing a
  // failure. 0: no such promise.
  double range = 0.0;
  // The library function the evaluate handler of a one-argument record
  // applies, when it does nothing else (eval/evaluator.h: library): for a
  // number in, a number out is its result and means no error, so a solver
  // may call it directly. Null: none.
  double (*library)(double) = nullptr;

  constexpr bool empty() const { return !evaluate && !check && !inverse[0] && !inverse[1]; }
};

// Precedence levels of the operator-precedence parser; a smaller level binds
// tighter. An operator arriving with its left (arrival) level first reduces
// every waiting operator whose right (stack) level is less than or equal to
// it. An operator that arrives below the level it waits at groups to the
// right. The values are the precedence numbers the records carry.
enum class Precedence : std::int16_t {
  kOpenArrives = 2,        // "(" arriving reduces nothing
  kPowerArrives = 3,       // "^" arriving: a^b^c is a^(b^c)
  kNegateArrives = 4,      // unary minus arriving: --a and a^-b nest
  kPowerWaits = 5,         // waiting "^" and unary minus: -a^b is -(a^b), -a*b is (-a)*b
  kFunction = 6,           // functions, constants and the identity (which waits only alone)
  kProduct = 8,            // "*", "/"
  kSum = 10,               // "+", "-"
  kRelation = 11,          // "=", "<>", "<", "<=", ">", ">="
  kSeparatorArrives = 12,  // ")" and "," reduce the arithmetic and relations of their list
  kOpenWaits = 13,         // a waiting "(" is taken off by the parser, not reduced by ")"
  kSeparatorWaits = 14,    // waiting ")" and ","
  kEquation = 18,          // the rule's "=", loosest of all: a = b = c is a = (b = c)
};

// What a record is to the parser.
enum class OperatorKind : std::uint8_t {
  kGrouping,  // "(", ")", ",": steer the parser, reduced without a node
  kOperator,  // an operator of the rule language, reached through its slot
  kComplex,   // a complex counterpart ("&"), substituted by the parser
  kFunction,  // a built-in function or constant, or the identity: in the function table
};

// The registration form a record was made with.
enum class RegistrationForm : std::uint8_t {
  kGeneral,
  kConstant,
  kUnaryFunction,
  kBinaryOperator,
  kNodeFunction,
  kFixedCount,
};

// Which of the generic node solvers the record was registered with.
enum class GenericSolver : std::uint8_t { kNone, kConstant, kUnary, kBinary };

// How a node of this record uses the extra cell at the end of its arguments.
enum class ExtraCell : std::uint8_t {
  kNone,      // no extra cell
  kPassedOn,  // the second part of the result; it travels on with the result
              // (complex forms, DIVIDE, POWER, RCIS, RCISD)
  kUnused,    // present in the layout but not part of the result (complex
              // relations, whose result is a real Boolean)
};

struct OperatorRecord {
  std::string_view name;                     // stored name (refers to a constant string)
  std::uint8_t min_args = 0;                 // a call needs at least this many arguments
  std::uint8_t max_args = 0;                 // an operator always gets its maximum
  Precedence left = Precedence::kFunction;   // level when the operator arrives
  Precedence right = Precedence::kFunction;  // level while it waits on the stack
  NodeSolver node_solver = nullptr;
  HandlerBlock* handlers = nullptr;       // null when there are none
  OperatorRecord* bucket_link = nullptr;  // next record of its function-table bucket

  OperatorKind kind = OperatorKind::kFunction;
  RegistrationForm form = RegistrationForm::kGeneral;
  GenericSolver generic = GenericSolver::kNone;
  ExtraCell extra = ExtraCell::kNone;
  // Parameters of the relational node solver: the sign of A - B that makes the
  // relation hold (-1, 0, 1) and the polarity (1: holds when the sign equals
  // `want`, 0: holds when it differs). Zero for every other record.
  std::int8_t want = 0;
  std::int8_t polarity = 0;

  // Minimum in the low byte, maximum in the high byte.
  std::uint16_t argument_counts() const {
    return static_cast<std::uint16_t>(min_args | (max_args << 8));
  }
  // Built-in functions, constants and the identity: found in the function table.
  bool is_function() const { return kind == OperatorKind::kFunction; }
  bool is_complex_form() const { return kind == OperatorKind::kComplex; }
  bool has_extra_result() const { return extra != ExtraCell::kNone; }
  // The grouping records "(", ")" and ",": reduced without making a node.
  bool is_grouping() const { return kind == OperatorKind::kGrouping; }
};

}  // namespace calvox
