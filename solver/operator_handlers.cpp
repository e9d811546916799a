#include "solver/operator_handlers.h"

#include <cmath>

#include "eval/approx.h"
#include "eval/status.h"
#include "solver/direct_solver.h"

namespace calvox {

namespace {

// Takes the two operands a (below) and b (top). With a non-numeric one the
// library power records kStatusArgumentError and leaves the non-numeric value
// as the result; true then, and the handler is done.
bool pop_two(Evaluator& ev, double& a, double& b) {
  b = ev.pop();
  a = ev.pop();
  if (ev.error() != 0) {
    ev.push(a);
    return true;
  }
  if (is_numeric(a) && is_numeric(b)) return false;
  ev.push(a);
  ev.push(b);
  ev.power();
  return true;
}

}  // namespace

// ---- Plain operators ------------------------------------------------------------

void op_identity(Evaluator&) {}
void op_negate(Evaluator& ev) { ev.negate(); }
void op_add(Evaluator& ev) { ev.add(); }
void op_subtract(Evaluator& ev) { ev.subtract(); }
void op_reverse_subtract(Evaluator& ev) { ev.reverse_subtract(); }
void op_multiply(Evaluator& ev) { ev.multiply(); }

void op_checked_divide(Evaluator& ev) {
  const double b = ev.pop();
  if (b != 0.0) {
    ev.push(b);
    ev.divide();
    return;
  }
  const double a = ev.pop();
  ev.fail_with(a == 0.0 ? kStatusUndeterminedDivide : kStatusDivisionByZero);
}

void op_reversed_checked_divide(Evaluator& ev) {
  ev.swap();
  op_checked_divide(ev);
}

// ---- Parity ---------------------------------------------------------------------

bool is_even(Evaluator& ev, double y) {
  const double m = std::fabs(y);
  const double k = std::trunc((m + 1.0) * 0.5);
  return ev.approx_equal(2.0 * k, m);
}

bool is_odd(Evaluator& ev, double y) {
  const double m = std::fabs(y);
  const double k = std::trunc(m * 0.5);
  return ev.approx_equal(2.0 * k + 1.0, m);
}

// ---- Power, root, base logarithm --------------------------------------------------

void op_power(Evaluator& ev) {
  // The usual case, two numbers with nothing pending and a non-zero base,
  // is computed where the operands are: the same steps as below without
  // taking them off the stack and putting them back.
  if (ev.depth() >= 2 && ev.error() == 0) {
    const double base = ev.at(1), exponent = ev.at(0);
    if (is_numeric(base) && is_numeric(exponent) && base != 0.0) {
      if (exponent == 2.0) {
        ev.drop();
        ev.square();
        return;
      }
      if (base > 0.0) {
        ev.power();
        return;
      }
    }
  }
  double x, y;
  if (pop_two(ev, x, y)) return;
  if (x == 0.0) {
    if (y == 0.0)
      ev.fail_with(kStatusUndeterminedPower);
    else
      ev.push(0.0);
    return;
  }
  if (y == 2.0) {
    ev.push(x);
    ev.square();
    return;
  }
  if (x > 0.0) {
    ev.push(x);
    ev.push(y);
    ev.power();
    return;
  }
  const bool even = is_even(ev, y);
  if (!even && !is_odd(ev, y)) {
    ev.fail_with(kStatusExponentiationError);
    return;
  }
  ev.push(-x);
  ev.push(y);
  ev.power();
  if (!even) ev.negate();
}

namespace {

// exp(ln c / f) loses about ln(c) units in the last place, since ln c is
// rounded before the division: x^2 = 1E300 would give 9.99999999999988E149.
// One Newton step on r^f = c, in long double, brings r back to the nearest
// double. A step that would leave the finite range is not taken.
double refined_root(double r, double c, double f) {
  if (r == 0.0 || !std::isfinite(r)) return r;
  const long double p = std::pow(static_cast<long double>(r), static_cast<long double>(f));
  if (p == 0.0L || !std::isfinite(p)) return r;
  const long double better = r * (1.0L - (1.0L - c / p) / f);
  return std::isfinite(better) && better > 0.0L ? static_cast<double>(better) : r;
}

}  // namespace

void op_root(Evaluator& ev) {
  double c, f;
  if (pop_two(ev, c, f)) return;
  if (c == 0.0) {
    if (f == 0.0)
      ev.fail_with(kStatusExponentiationError);
    else
      ev.push(0.0);
    return;
  }
  if (c == 1.0) {
    if (f == 0.0)
      ev.fail_with(kStatusUndeterminedPower);
    else
      ev.push(1.0);
    return;
  }
  // r = exp(ln|c| / f); a zero f leaves the division-by-zero code pending.
  ev.push(std::fabs(c));
  ev.ln();
  ev.push(f);
  ev.divide();
  ev.exp();
  if (ev.error() == 0) ev.push(refined_root(ev.pop(), std::fabs(c), f));
  if (c > 0.0) return;
  if (is_odd(ev, f))
    ev.negate();
  else
    ev.fail_with(kStatusExponentiationError);
}

void op_base_log(Evaluator& ev) {
  double c, e;
  if (pop_two(ev, c, e)) return;
  if (e == 0.0) {
    if (c == 1.0)
      ev.push(0.0);
    else
      ev.fail_with(c == 0.0 ? kStatusUndeterminedPower : kStatusExponentiationError);
    return;
  }
  if (c == 1.0) {
    if (e == 1.0)
      ev.fail_with(kStatusUndeterminedPower);
    else
      ev.push(0.0);
    return;
  }
  ev.push(std::fabs(c));
  ev.ln();
  ev.push(std::fabs(e));
  ev.ln();
  ev.divide();
  if (ev.error() != 0) {
    ev.fail_with(kStatusExponentiationError);
    return;
  }
  const double g = ev.peek();
  bool ok;
  if (e > 0.0)
    ok = c > 0.0;
  else if (c < 0.0)
    ok = is_odd(ev, g);
  else
    ok = is_even(ev, g);
  if (!ok) ev.fail_with(kStatusExponentiationError);
}

void op_swapped_base_log(Evaluator& ev) {
  ev.swap();
  op_base_log(ev);
}

// ---- Equation and relations ---------------------------------------------------------

bool equate(DirectSolver&, Node& node, ValueCell& a, ValueCell& b) {
  const bool ak = is_known(&a), bk = is_known(&b);
  if (!ak && !bk) return false;
  if (!ak) {
    set_computed_value(a, b.value);
    node.status = kStatusSatisfied;
    return true;
  }
  if (!bk) {
    set_computed_value(b, a.value);
    node.status = kStatusSatisfied;
    return true;
  }
  const bool an = is_numeric(a.value), bn = is_numeric(b.value);
  bool same;
  if (an && bn)
    same = approx_equal(a.value, b.value);
  else if (!an && !bn)
    same = symbol_handle_of(a.value) == symbol_handle_of(b.value);
  else {
    node.status = kStatusInvalidSymbolic;
    return true;
  }
  node.status = same ? kStatusSatisfied : kStatusInconsistent;
  return true;
}

bool equation_node_solver(DirectSolver& solver, Node& node) {
  return equate(solver, node, *node.args[0], *node.args[1]);
}

bool relational_node_solver(DirectSolver&, Node& node) {
  const int want = node.op->want;
  const int polarity = node.op->polarity;
  ValueCell& a = *node.args[0];
  ValueCell& b = *node.args[1];
  ValueCell& c = *node.result;
  int failure = 0;
  double v = 0.0;

  if (is_known(&a) && is_known(&b)) {
    const bool an = is_numeric(a.value), bn = is_numeric(b.value);
    int t = 0;
    if (!an || !bn) {
      if (want != 0)
        failure = kStatusInvalidSymbolic;
      else
        t = (!an && !bn && symbol_handle_of(a.value) == symbol_handle_of(b.value)) ? 1 : 0;
    } else {
      const int s = a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
      t = s == want ? 1 : 0;
    }
    v = t == polarity ? 1.0 : 0.0;
  } else {
    const bool ck = is_known(&c);
    if (ck && (!is_numeric(c.value) || (c.value != 0.0 && c.value != 1.0))) {
      failure = kStatusInvalidBoolean;
    } else {
      // Inequalities are never solved backwards; a false "=" or a true "<>"
      // tells nothing about the arguments.
      if (want != 0 || !ck) return false;
      const int t = c.value == 0.0 ? 1 : 0;
      if (t == polarity) return false;
      if (is_known(&a))
        set_computed_value(b, a.value);
      else if (is_known(&b))
        set_computed_value(a, b.value);
      else
        return false;
      v = c.value;
    }
  }

  if (failure) {
    node.status = static_cast<std::int16_t>(failure);
  } else if (is_known(&c)) {
    node.status = approx_equal(c.value, v) ? kStatusSatisfied : kStatusInconsistent;
  } else {
    set_computed_value(c, v);
    node.status = kStatusSatisfied;
  }
  return true;
}

// ---- Registration ---------------------------------------------------------------------

void register_operator_handlers(OperatorTable& table) {
  table.set_generic_solvers(&DirectSolver::constant_node_solver, &DirectSolver::unary_node_solver,
                            &DirectSolver::binary_node_solver);
  const OperatorTable::Operators& o = table.ops();
  auto block = [&](OperatorRecord* r, Handler evaluate, Handler first, Handler second) {
    if (r) table.set_handlers(*r, HandlerBlock{evaluate, nullptr, {first, second}});
  };
  block(o.identity, op_identity, op_identity, nullptr);
  block(o.negate, op_negate, op_negate, nullptr);
  block(o.add, op_add, op_subtract, op_subtract);
  block(o.subtract, op_subtract, op_add, op_reverse_subtract);
  block(o.multiply, op_multiply, op_checked_divide, op_checked_divide);
  block(o.divide, op_checked_divide, op_multiply, op_reversed_checked_divide);
  block(o.power, op_power, op_root, op_base_log);

  if (o.equation) o.equation->node_solver = equation_node_solver;
  for (OperatorRecord* r : {o.equal, o.not_equal, o.less, o.greater_equal, o.greater, o.less_equal})
    if (r) r->node_solver = relational_node_solver;
}

}  // namespace calvox
