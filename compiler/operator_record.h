#pragma once
// Operator records and handler blocks.
//
// One record per operator and built-in function, made once at start-up by the
// OperatorTable (operator_table.h) and never freed before the table. The
// parser reads the name, the argument counts and the precedence pair; the
// solvers read the node solver and the handler block.
//
// How others use it
// -----------------
// - The solver fills in node solvers and handler blocks after the table has
//   made the records: `record.node_solver = ...` and
//   `table.set_handlers(record, HandlerBlock{...})`. A null node solver or a
//   null handler means "none": a node whose record has no node solver stays
//   unsolved, a missing inverse means the argument cannot be solved for.
// - The three generic node solvers (constant, unary, binary) live above this
//   folder; a record registered with one of them remembers which one in
//   `generic`, and OperatorTable::set_generic_solvers fills the slot in.
// - Handlers work on the Evaluator's value stack (eval/evaluator.h): the
//   operands are on the stack, the last on top; an evaluate or inverse handler
//   leaves one result, a check handler consumes what it uses and returns a
//   non-zero flag when the values agree. Failures are reported only through
//   the evaluator's error code.

#include <cstdint>
#include <string_view>

namespace calvox {

class Evaluator;     // eval/evaluator.h
class DirectSolver;  // the solver that runs node solvers (solver/)
struct Node;         // compiler/node.h

// Evaluate and inverse handlers: operands on the stack -> one result.
using Handler = void (*)(Evaluator&);
// Check handlers: result and arguments on the stack -> non-zero when they agree.
using CheckHandler = int (*)(Evaluator&);
// Node solvers: called with the node; return 1 when something changed.
using NodeSolver = int (*)(DirectSolver&, Node&);

struct HandlerBlock {
  Handler evaluate = nullptr;
  CheckHandler check = nullptr;
  // The inverse list: inverse[0] solves the first argument from the result
  // (and, for two arguments, the second argument); inverse[1] solves the
  // second argument from the result and the first. One-argument records use
  // inverse[0] only.
  Handler inverse[2] = {nullptr, nullptr};

  bool empty() const { return !evaluate && !check && !inverse[0] && !inverse[1]; }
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
  std::string_view name;       // stored name (refers to a constant string)
  std::uint8_t min_args = 0;   // a call needs at least this many arguments
  std::uint8_t max_args = 0;   // an operator always gets its maximum
  std::int16_t left = 0;       // precedence when the operator arrives
  std::int16_t right = 0;      // precedence while it waits on the stack
  NodeSolver node_solver = nullptr;
  HandlerBlock* handlers = nullptr;  // null when there are none
  OperatorRecord* bucket_link = nullptr;  // next record of its function-table bucket

  RegistrationForm form = RegistrationForm::kGeneral;
  GenericSolver generic = GenericSolver::kNone;
  ExtraCell extra = ExtraCell::kNone;
  bool complex_form = false;  // one of the complex counterparts (stored name "&")
  // Parameters of the relational node solver: the sign of A - B that makes the
  // relation hold (-1, 0, 1) and the polarity (1: holds when the sign equals
  // `want`, 0: holds when it differs). Zero for every other record.
  std::int8_t want = 0;
  std::int8_t polarity = 0;

  // Minimum in the low byte, maximum in the high byte.
  std::uint16_t argument_counts() const {
    return static_cast<std::uint16_t>(min_args | (max_args << 8));
  }
  // Built-in functions, constants and the identity carry the pair 6, 6.
  bool is_function() const { return left == 6 && right == 6; }
  bool has_extra_result() const { return extra != ExtraCell::kNone; }
  // The grouping records "(", ")" and ",": reduced without making a node.
  bool is_grouping() const {
    return !name.empty() && (name[0] == '(' || name[0] == ')' || name[0] == ',');
  }
};

}  // namespace calvox
