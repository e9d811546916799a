/*
 * Solves one node at a time, forward from its arguments to its result and, for the logical
 * functions, DIVIDE, VALUE and SYS_INFO, backward as well. A solver first checks which cells are
 * known and returns false if it has to wait; otherwise it computes on the evaluator's stack or
 * works on the cells directly, and leaves the outcome in the node's status. The list functions
 * share one ending, AND, OR and IMPLY share one inference routine, and the status tests share
 * another. The evaluator is shared between nodes, so a value or error left in it would reach the
 * next node.
 */
#include "functions/node_functions.h"

#include "eval/approx.h"
#include "eval/status.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

// Called before anything is pushed, so a node that has to wait leaves the evaluator untouched.
bool all_arguments_known(const Node& node, int count) {
  for (int i = 0; i < count; ++i)
    if (!is_known(node.args[i])) return false;
  return true;
}

// The common end of the list functions, with the computed value on the
// stack (unless a symbolic argument was met, which settles the node as
// kStatusInvalidSymbolic).
bool list_finish(DirectSolver& solver, Node& node, bool symbolic) {
  Evaluator& ev = solver.evaluator();
  ValueCell& result = *node.result;
  if (symbolic) {
    // Drops whatever was pushed before the symbol was met, such as a partial sum or an unfinished
    // Horner step. The result cell is not changed.
    ev.reset();
    node.status = kStatusInvalidSymbolic;
    return true;
  }
  node.status = kStatusSatisfied;
  if (ev.error() != 0) {
    // A failed computation is reported as such, whether or not the result
    // was already known.
    node.status = ev.error();
    // Only an unknown result is marked as failed; a known one keeps its state and value, and the
    // error shows in the node's status alone.
    if (!is_known(&result)) result.state = kError;
    ev.reset();
    return true;
  }
  const double computed = ev.pop();
  if (is_known(&result)) {
    // A known result is checked, not overwritten: a computed 5 against a known 6 is inconsistent,
    // while a rounding difference within approx_equal passes. A symbolic result can never match a
    // number.
    if (is_non_numeric(result.value) || !approx_equal(computed, result.value))
      node.status = kStatusInconsistent;
  } else {
    set_computed_value(result, computed);
  }
  return true;
}

// MIN keeps a later argument when it is smaller or equal, MAX only when it
// is strictly larger.
bool extreme_node_solver(DirectSolver& solver, Node& node, bool smallest) {
  // For equal numbers the tie rule shows only in the sign of zero: of 0.0 and -0.0, in that order,
  // MIN keeps -0.0 and MAX keeps 0.0.
  const int n = node.arg_count;
  if (!all_arguments_known(node, n)) return false;
  bool symbolic = false;
  double kept = 0.0;
  bool have = false;
  for (int i = 0; i < n && !symbolic; ++i) {
    const double x = node.args[i]->value;
    if (is_non_numeric(x)) {
      symbolic = true;
    } else if (!have || (smallest ? x <= kept : x > kept)) {
      kept = x;
      have = true;
    }
  }
  // A number met before a symbol is pushed too, as the 1 in MAX(1, 'a); list_finish then discards
  // it.
  if (have) solver.evaluator().push(kept);
  return list_finish(solver, node, symbolic);
}

// Status of a logical argument or result: unknown, or exactly 0 or 1.
bool boolean_or_unknown(const ValueCell* c) {
  // The comparison is exact: a computed 0.9999999 counts as non-Boolean.
  return !is_known(c) || c->value == 0.0 || c->value == 1.0;
}

// An argument that decides AND (v = 0: exactly 0) or OR (v = 1: non-zero).
bool deciding(const ValueCell* c, double v) {
  if (!is_known(c)) return false;
  return v == 0.0 ? c->value == 0.0 : c->value != 0.0;
}

// AND (v = 0) and OR (v = 1) after the Boolean test.
bool and_or(Node& node, double v) {
  const int n = node.arg_count;
  ValueCell& result = *node.result;
  // The value that does not decide: 1 for AND, 0 for OR. It is also the result when no argument
  // decides.
  const double other = 1.0 - v;
  if (!is_known(&result)) {
    bool unknown = false;
    for (int i = n - 1; i >= 0; --i) {
      if (deciding(node.args[i], v)) {
        set_computed_value(result, node.args[i]->value);
        node.status = kStatusSatisfied;
        return true;
      }
      // An unknown does not end the scan, because an argument still to come may decide: in AND(0,
      // x) the unknown x is seen first, then the 0 settles the result.
      if (!is_known(node.args[i])) unknown = true;
    }
    if (unknown) return false;
    // Also reached with no arguments, which makes AND() 1 and OR() 0.
    set_computed_value(result, other);
    node.status = kStatusSatisfied;
    return true;
  }
  if (result.value == other) {
    // AND true / OR false: every argument must be the other value.
    for (int i = n - 1; i >= 0; --i) {
      ValueCell* a = node.args[i];
      if (deciding(a, v)) {
        node.status = kStatusInconsistent;
        return true;
      }
      if (!is_known(a)) set_computed_value(*a, other);
    }
    node.status = kStatusSatisfied;
    return true;
  }
  // AND false / OR true: one deciding argument is needed; it can be
  // inferred only when it is the single candidate.
  ValueCell* candidate = nullptr;
  // A candidate is an argument that is unknown or already decides. In AND(x, 1) = 0 the 1 is
  // neither, so x is the only one and becomes 0; AND(x, y) = 0 has two and waits; AND(1, 1) = 0
  // has none and is inconsistent.
  for (int i = n - 1; i >= 0; --i) {
    ValueCell* a = node.args[i];
    if (!is_known(a) || deciding(a, v)) {
      if (candidate) return false;
      candidate = a;
    }
  }
  if (!candidate) {
    node.status = kStatusInconsistent;
    return true;
  }
  if (!is_known(candidate)) set_computed_value(*candidate, v);
  node.status = kStatusSatisfied;
  return true;
}

// Exact for 0 and 1, so flipping twice restores the cell. It relies on boolean_test having
// rejected other values.
void flip_if_known(ValueCell& c) {
  if (is_known(&c)) c.value = 1.0 - c.value;
}

// a b -> trunc(a / b), the checked divide deciding division by zero.
void truncated_quotient(Evaluator& ev) {
  // -17 / 5 gives -3.4 and then -3, toward zero. After a failed divide the truncation is skipped
  // and the error stays for the caller.
  op_checked_divide(ev);
  if (ev.error() == 0) ev.truncate();
}

// a b -> a mod b (the modulo primitive: kStatusDivisionByZero for b = 0).
void modulo_primitive(Evaluator& ev) { ev.modulo(); }

VariableTable* variable_table_of(DirectSolver& solver) { return solver.variables; }

// Returns true because a failed node is settled, which lets a solver end with "return
// fail_node(...)".
bool fail_node(Node& node, int status) {
  node.status = static_cast<std::int16_t>(status);
  return true;
}

enum class StatusTest { kGiven, kKnown, kEvaluated };

bool passes(StatusTest test, const ValueCell& c) {
  switch (test) {
    // Relies on the numeric order of the state codes: every state up to kGuess counts as given, so
    // a new code placed below it would pass this test too.
    case StatusTest::kGiven: return c.state <= kGuess;
    case StatusTest::kEvaluated: return c.state == kComputed;
    case StatusTest::kKnown: return c.state <= kGuess || c.state == kComputed;
  }
  return false;
}

bool status_test_node_solver(DirectSolver& solver, Node& node, StatusTest test, int code) {
  const int n = node.arg_count;
  // Two arguments fit neither form: one name alone answers 1 or 0, while the longer form needs at
  // least one name before its two choices.
  if (n == 2) return fail_node(node, code);
  VariableTable* variables = variable_table_of(solver);
  if (!variables) return fail_node(node, kStatusEvaluationError);
  // GIVEN('x, 'y, 10, 20) has n = 4 and so 2 names; args[2] = 10 is chosen if both pass, args[3] =
  // 20 if either fails.
  const int names = n == 1 ? 1 : n - 2;
  bool failed = false;
  bool unknown = false;
  for (int i = 0; i < names; ++i) {
    const ValueCell* a = node.args[i];
    if (!is_known(a)) {
      // The scan goes on past an unknown name, so a number among the later ones is still reported
      // as an error at once.
      unknown = true;
      continue;
    }
    if (is_numeric(a->value)) return fail_node(node, code);
    const ValueCell* cell = variables->cell_of(symbol_handle_of(a->value));
    // A name without a variable fails the test but is no error: GIVEN('nobody) is 0.
    if (!cell || !passes(test, *cell)) failed = true;
  }
  if (unknown) return false;
  if (n == 1) {
    // KNOWN and EVLTD only ever answer 1: a variable not known yet may be
    // known later in the solve.
    if (failed && test != StatusTest::kGiven) return false;
    ValueCell answer = make_constant_cell(failed ? 0.0 : 1.0);
    return equate(solver, node, *node.result, answer);
  }
  // This form does not wait for a failed test to change: EVLTD('x, 1, 0) takes the last argument
  // as soon as x is found not computed.
  return equate(solver, node, *node.result, *node.args[failed ? n - 1 : n - 2]);
}

}  // namespace

// ---- List functions ----------------------------------------------------------

bool min_node_solver(DirectSolver& solver, Node& node) {
  return extreme_node_solver(solver, node, true);
}

bool max_node_solver(DirectSolver& solver, Node& node) {
  return extreme_node_solver(solver, node, false);
}

bool sum_node_solver(DirectSolver& solver, Node& node) {
  const int n = node.arg_count;
  if (!all_arguments_known(node, n)) return false;
  Evaluator& ev = solver.evaluator();
  bool symbolic = false;
  // The zero gives the first add its second operand: for 1, 2, 3.5 the stack holds 0, 1, 3, 6.5.
  ev.push_zero();
  for (int i = 0; i < n; ++i) {
    const double x = node.args[i]->value;
    if (is_non_numeric(x)) {
      symbolic = true;
      continue;
    }
    ev.push(x);
    ev.add();
  }
  return list_finish(solver, node, symbolic);
}

// args[0] is x and the coefficients follow, highest power first. POLY(2, 1, 0, 3) runs 1, then 1 *
// 2 + 0 = 2, then 2 * 2 + 3 = 7. A lone coefficient is returned as it is.
bool poly_node_solver(DirectSolver& solver, Node& node) {
  const int n = node.arg_count;
  if (!all_arguments_known(node, n)) return false;
  Evaluator& ev = solver.evaluator();
  const double x = node.args[0]->value;
  if (is_non_numeric(x)) return list_finish(solver, node, true);
  // Horner's rule from the leading coefficient.
  for (int i = 1; i < n; ++i) {
    const double c = node.args[i]->value;
    if (is_non_numeric(c)) return list_finish(solver, node, true);
    if (i > 1) {
      ev.push(x);
      ev.multiply();
    }
    ev.push(c);
    if (i > 1) ev.add();
  }
  return list_finish(solver, node, false);
}

// args[0] is the rate and the first cash flow is not discounted. NPV(1, 1, 2, 4) has d = 0.5 and
// runs 4, then 4 * 0.5 + 2 = 4, then 4 * 0.5 + 1 = 3.
bool npv_node_solver(DirectSolver& solver, Node& node) {
  const int n = node.arg_count;
  if (!all_arguments_known(node, n)) return false;
  Evaluator& ev = solver.evaluator();
  const double r = node.args[0]->value;
  if (is_non_numeric(r)) return list_finish(solver, node, true);
  // 1 + r would be 0. The error is raised by hand and list_finish turns it into the node's status.
  if (r == -1.0) {
    ev.fail_with(kStatusDivisionByZero);
    return list_finish(solver, node, false);
  }
  ev.push_one();
  ev.push(1.0 + r);
  ev.divide();
  const double d = ev.pop();
  // From the last cash flow back: acc = acc * d + c.
  for (int i = n - 1; i >= 1; --i) {
    const double c = node.args[i]->value;
    if (is_non_numeric(c)) return list_finish(solver, node, true);
    if (i < n - 1) {
      ev.push(d);
      ev.multiply();
    }
    ev.push(c);
    if (i < n - 1) ev.add();
  }
  return list_finish(solver, node, false);
}

bool member_node_solver(DirectSolver& solver, Node& node) {
  const int n = node.arg_count;
  if (!all_arguments_known(node, n)) return false;
  bool found = false;
  // Symbols are legal here, so list_finish is told of none; a symbol compared with a number just
  // does not match.
  for (int i = 1; i < n && !found; ++i) found = cells_equal(node.args[0], node.args[i]);
  solver.evaluator().push(found ? 1.0 : 0.0);
  return list_finish(solver, node, false);
}

// ---- Logical functions ---------------------------------------------------------

bool boolean_test(Node& node) {
  bool ok = boolean_or_unknown(node.result);
  for (int i = node.arg_count - 1; i >= 0 && ok; --i) ok = boolean_or_unknown(node.args[i]);
  if (ok) return false;
  node.status = kStatusInvalidBoolean;
  return true;
}

bool not_node_solver(DirectSolver& solver, Node& node) {
  if (boolean_test(node)) return true;
  return DirectSolver::unary_node_solver(solver, node);
}

bool eqv_node_solver(DirectSolver& solver, Node& node) {
  if (boolean_test(node)) return true;
  return DirectSolver::binary_node_solver(solver, node);
}

bool and_node_solver(DirectSolver&, Node& node) {
  if (boolean_test(node)) return true;
  return and_or(node, 0.0);
}

bool or_node_solver(DirectSolver&, Node& node) {
  if (boolean_test(node)) return true;
  return and_or(node, 1.0);
}

// IMPLY(x, y) is OR(NOT x, y): x is negated in its cell around the OR.
bool imply_node_solver(DirectSolver& solver, Node& node) {
  if (boolean_test(node)) return true;
  if (node.args[0] == node.args[1]) {
    // IMPLY(x, x) holds whatever x is; negating x in its cell would negate
    // the second argument with it.
    ValueCell one = make_constant_cell(1.0);
    return equate(solver, node, one, *node.result);
  }
  ValueCell& x = *node.args[0];
  // IMPLY(1, 0) becomes OR(0, 0) = 0. An unknown x is not flipped here, but if the OR infers it,
  // the second flip turns that into x itself: IMPLY(x, 0) = 1 infers 1 and leaves x = 0. Both
  // flips must therefore surround the call, with its answer kept in between.
  flip_if_known(x);
  const bool progress = or_node_solver(solver, node);
  flip_if_known(x);
  return progress;
}

// ---- DIVIDE, ROUND ----------------------------------------------------------------

bool divide_node_solver(DirectSolver& solver, Node& node) {
  Evaluator& ev = solver.evaluator();
  ValueCell& a = *node.args[0];
  ValueCell& b = *node.args[1];
  ValueCell& remainder = *node.args[2];
  ValueCell& quotient = *node.result;
  if (is_known(&a) && is_known(&b)) {
    ev.push(a.value);
    ev.push(b.value);
    solver.compute_or_check(truncated_quotient, node, quotient);
    // A failed or inconsistent quotient ends the node here, so that the remainder's check cannot
    // replace its status.
    if (node.status > 0) return true;
    ev.push(a.value);
    ev.push(b.value);
    solver.compute_or_check(modulo_primitive, node, remainder);
    return true;
  }
  if (is_known(&a)) {
    if (!is_known(&quotient) || !is_known(&remainder)) return false;
    // b = (a - remainder) / quotient: (17 - 2) / 3 = 5. The checked divide reports a quotient of
    // 0.
    ev.push(a.value);
    ev.push(remainder.value);
    ev.subtract();
    ev.push(quotient.value);
    return solver.compute_or_check(op_checked_divide, node, b);
  }
  if (!is_known(&b) || !is_known(&quotient) || !is_known(&remainder)) return false;
  // a = b * quotient + remainder: 5 * 3 + 2 = 17, with the final addition left to
  // compute_or_check.
  ev.push(b.value);
  ev.push(quotient.value);
  ev.multiply();
  ev.push(remainder.value);
  return solver.compute_or_check(op_add, node, a);
}

// Works forward only, since many arguments round to the same result. With a step it rounds the
// quotient and scales back: 17 / 5 = 3.4, then 3, then 15.
bool round_node_solver(DirectSolver& solver, Node& node) {
  const bool with_step = node.arg_count == 2;
  if (!is_known(node.args[0]) || (with_step && !is_known(node.args[1]))) return false;
  Evaluator& ev = solver.evaluator();
  ev.push(node.args[0]->value);
  if (with_step) {
    ev.push(node.args[1]->value);
    op_checked_divide(ev);
  }
  // After a division by a step of 0 the error is left in place for compute_or_check to report.
  if (ev.error() == 0) {
    ev.round_to_integer();
    if (with_step) {
      ev.push(node.args[1]->value);
      ev.multiply();
    }
  }
  return solver.compute_or_check(op_identity, node, *node.result);
}

// ---- VALUE and the status tests ------------------------------------------------------

bool value_node_solver(DirectSolver& solver, Node& node) {
  const ValueCell& name = *node.args[0];
  if (!is_known(&name)) return false;
  VariableTable* variables = variable_table_of(solver);
  if (!variables) return fail_node(node, kStatusEvaluationError);
  ValueCell* cell =
      is_numeric(name.value) ? nullptr : variables->cell_of(symbol_handle_of(name.value));
  if (!cell) return fail_node(node, kStatusValueError);
  // Equating the named cell with the result works both ways: VALUE('x) = 5 sets x, and y =
  // VALUE('x) reads it.
  return equate(solver, node, *cell, *node.result);
}

bool given_node_solver(DirectSolver& solver, Node& node) {
  return status_test_node_solver(solver, node, StatusTest::kGiven, kStatusGivenError);
}

bool known_node_solver(DirectSolver& solver, Node& node) {
  return status_test_node_solver(solver, node, StatusTest::kKnown, kStatusKnownError);
}

bool evltd_node_solver(DirectSolver& solver, Node& node) {
  return status_test_node_solver(solver, node, StatusTest::kEvaluated, kStatusEvltdError);
}

// ---- SYS_INFO ---------------------------------------------------------------------

namespace {

std::string_view credit_for_role(std::string_view role) {
  for (const CreditEntry& e : kCredits)
    if (e.role == role) return e.credit;
  return kUnknownCredit;
}

std::string_view role_for_credit(std::string_view credit) {
  for (const CreditEntry& e : kCredits)
    if (e.credit == credit) return e.role;
  return kUnknownCredit;
}

// Equates `target` with the symbolic value of `name`.
bool equate_with_name(DirectSolver& solver, Node& node, ValueCell& target, NameTable& names,
                      std::string_view name) {
  const SymbolHandle h = names.intern(name);
  if (h == 0) return fail_node(node, kStatusOutOfMemory);
  ValueCell symbol = make_constant_symbol_cell(h);
  return equate(solver, node, symbol, target);
}

}  // namespace

bool sys_info_node_solver(DirectSolver& solver, Node& node) {
  ValueCell& key = *node.args[0];
  ValueCell& result = *node.result;
  // The key wins when both cells are known; the result is then only compared with the credit
  // found.
  const ValueCell* given = is_known(&key) ? &key : (is_known(&result) ? &result : nullptr);
  if (!given) return false;
  if (is_numeric(given->value)) return fail_node(node, kStatusEvaluationError);
  VariableTable* variables = variable_table_of(solver);
  if (!variables) return fail_node(node, kStatusEvaluationError);
  NameTable& names = variables->names();
  const std::string_view text = names.name_text(symbol_handle_of(given->value));
  // The lookup has finished with text before a new name is interned, and the view it returns
  // points into the constant table, not into the name table.
  if (given == &key) return equate_with_name(solver, node, result, names, credit_for_role(text));
  return equate_with_name(solver, node, key, names, role_for_credit(text));
}

}  // namespace calvox
