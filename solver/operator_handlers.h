#pragma once
// The operators of the rule language: their value-stack handlers (forward and
// inverse), the rule equation and the relational node solvers.
//
// How others use it
// -----------------
// - register_operator_handlers(table) installs, once at start-up after the
//   OperatorTable has made its records: the generic node solvers of the
//   Direct Solver (constant, unary, binary), the handler blocks of the
//   identity, unary minus, "+", "-", "*", "/" and "^", and the node solvers of
//   the rule equation and the six relations. The complex counterparts are
//   left alone.
// - The function library uses op_power, op_root and op_swapped_base_log for
//   ROOT (evaluate root, inverses power and swapped base logarithm), and
//   op_checked_divide / op_identity wherever a checked quotient or a plain copy
//   is needed. Node-level functions use equate().
// - Stack effects read "a b -> c": a below b before, c on top after. A
//   handler fails only through the evaluation error code: division of a
//   non-zero value by 0 gives kStatusDivisionByZero, the undetermined cases
//   kStatusUndeterminedDivide (0/0) and kStatusUndeterminedPower (0^0, root
//   of 1 with exponent 0, base logarithm without a unique answer), no real
//   answer kStatusExponentiationError. Operations on symbolic values record
//   kStatusArgumentError, except where the plain arithmetic passes them on.

#include "compiler/node.h"
#include "compiler/operator_table.h"
#include "eval/cell.h"
#include "eval/evaluator.h"

namespace calvox {

class DirectSolver;

// ---- Handlers ---------------------------------------------------------------

void op_identity(Evaluator& ev);          // x -> x
void op_negate(Evaluator& ev);            // x -> -x
void op_add(Evaluator& ev);               // a b -> a + b
void op_subtract(Evaluator& ev);          // a b -> a - b
void op_reverse_subtract(Evaluator& ev);  // a b -> b - a
void op_multiply(Evaluator& ev);          // a b -> a * b
// a b -> a / b; b = 0: kStatusUndeterminedDivide when a is 0 as well,
// otherwise kStatusDivisionByZero.
void op_checked_divide(Evaluator& ev);
// a b -> b / a, checked.
void op_reversed_checked_divide(Evaluator& ev);
// x y -> x^y. 0^0: kStatusUndeterminedPower; 0^y: 0; y = 2: x*x; negative
// x: by the parity of y, kStatusExponentiationError when y is not an integer.
void op_power(Evaluator& ev);
// c f -> e with e^f = c (the real root; odd f for a negative c).
void op_root(Evaluator& ev);
// c e -> f with e^f = c.
void op_base_log(Evaluator& ev);
// c x -> f: swaps, then base logarithm (ROOT's inverse for its second argument).
void op_swapped_base_log(Evaluator& ev);

// ---- The plain cases without the stack ----------------------------------------

// What one of the plain handlers above leaves for the numbers x (below) and
// y (top): true, with the result in r, when `h` is op_add, op_subtract,
// op_reverse_subtract, op_multiply, op_checked_divide or op_power and the
// case is the plain one. False for every other handler and for the cases in
// which the handler records an error or takes another road (an operand that
// is not a number, a zero divisor, an overflow, an exponent other than 2),
// which are left to the handler. The node solvers use it to apply the usual
// node's handler without the value stack; the arithmetic is the handler's.
//
// A sum, difference or product with an operand that is not a number (an
// infinity, a NaN or a symbol) is not a number either, so for those the test
// of the result stands for the tests of the operands; a quotient by an
// infinity is zero, so its divisor is tested first. The flags such a sum
// may raise are read by nothing: the library calls clear them beforehand.
inline bool plain_binary(Handler h, double x, double y, double& r) {
  if (h == &op_add) {
    r = x + y;
  } else if (h == &op_subtract) {
    r = x - y;
  } else if (h == &op_multiply) {
    r = x * y;
  } else if (h == &op_checked_divide) {
    if (y == 0.0 || !is_numeric(y)) return false;
    r = x / y;
  } else if (h == &op_power) {
    if (y != 2.0) return false;
    r = x * x;  // 0^2 is 0 as well
  } else if (h == &op_reverse_subtract) {
    r = y - x;  // the rarest: "-" solved for its second operand
  } else {
    return false;
  }
  return is_numeric(r);  // all operands numbers, and not an overflow
}

// The same for the one-operand handlers op_negate and op_identity.
inline bool plain_unary(Handler h, double x, double& r) {
  if (!is_numeric(x)) return false;
  if (h == &op_negate)
    r = -x;
  else if (h == &op_identity)
    r = x;
  else
    return false;
  return true;
}

// Integer parity within the tolerance of approximate equality; 0 is even.
bool is_even(Evaluator& ev, double y);
bool is_odd(Evaluator& ev, double y);

// ---- Node solvers -------------------------------------------------------------

// Copies a known cell into an unknown one (state computed), or compares two
// known cells: kStatusSatisfied, kStatusInconsistent when they differ,
// kStatusInvalidSymbolic for a number against a symbolic value. Progress
// unless both are unknown.
bool equate(DirectSolver& solver, Node& node, ValueCell& a, ValueCell& b);
// The rule's "=": equate of the left and the right side.
bool equation_node_solver(DirectSolver& solver, Node& node);
// The six relations; the record's want (-1, 0, 1) and polarity (0, 1) say
// which. Gives 1.0 or 0.0; "=" and "<>" also solve backwards from a known
// result that asserts equality.
bool relational_node_solver(DirectSolver& solver, Node& node);

// Installs the solvers and handlers described above into the table's records.
void register_operator_handlers(OperatorTable& table);

}  // namespace calvox
