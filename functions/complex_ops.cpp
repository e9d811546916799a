#include "functions/complex_ops.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "eval/approx.h"
#include "eval/status.h"
#include "functions/complex.h"
#include "functions/function_handlers.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

// Outcomes of the half and part operations besides status codes.
constexpr int kNothing = -5;      // not enough known
constexpr int kPartsDiffer = -3;  // part comparison: the parts differ
constexpr int kPairUnknown = -2;  // pair status: a part is unknown
constexpr int kGoOn = INT_MIN;    // part check passed

// The real operators the halves of sums and negations run: records of
// their own with the handlers of "+" and unary minus, so that each half is
// solved by the generic node solvers exactly like a real node.
struct RealOperators {
  HandlerBlock add_block{op_add, nullptr, {op_subtract, op_subtract}};
  HandlerBlock negate_block{op_negate, nullptr, {op_negate, nullptr}};
  OperatorRecord add;
  OperatorRecord negate;

  RealOperators() {
    add.name = "+";
    add.min_args = add.max_args = 2;
    add.node_solver = DirectSolver::binary_node_solver;
    add.handlers = &add_block;
    negate.name = "|";
    negate.min_args = negate.max_args = 1;
    negate.node_solver = DirectSolver::unary_node_solver;
    negate.handlers = &negate_block;
  }
};

// Runs a real record's node solver on chosen cells through a scratch node
// (b null for a unary record); the scratch node's status tells the outcome.
int run_real(DirectSolver& solver, const OperatorRecord& op, ValueCell* a, ValueCell* b,
             ValueCell* c) {
  ValueCell* slots[2] = {a, b};
  Node scratch;
  scratch.status = kStatusUnsatisfied;
  scratch.arg_count = b ? 2 : 1;
  scratch.op = &op;
  scratch.result = c;
  scratch.args = slots;
  op.node_solver(solver, scratch);
  return scratch.status;
}

bool combine_halves(Node& node, int r, int i) {
  if (r > 0) {
    node.status = static_cast<std::int16_t>(r);
    return true;
  }
  if (i > 0) {
    node.status = static_cast<std::int16_t>(i);
    return true;
  }
  if (r == 0 && i == 0) {
    node.status = kStatusSatisfied;
    return true;
  }
  if (r == kNothing && i == kNothing) return false;
  if (node.status == kStatusPartial) return false;  // counted before
  node.status = kStatusPartial;
  return true;
}

struct Pair {
  ValueCell* re;
  ValueCell* im;
};

int pair_status(Pair p) {
  if (!is_known(p.re) || !is_known(p.im)) return kPairUnknown;
  if (is_numeric(p.re->value) && is_numeric(p.im->value)) return 0;
  return kStatusInvalidSymbolic;
}

Complex value_of(Pair p) { return {p.re->value, p.im->value}; }

// The complex arithmetic below runs on Complex values (functions/complex.h)
// of numeric parts; the value stack carries each result part into
// compute_or_check, which stores it into an unknown cell or checks a known
// one. A part computed from finite parts is non-finite only by an overflow on
// the way, recorded here as the evaluator's arithmetic would have recorded it
// (first error wins, so a pending code stays).
void compute_or_check_part(DirectSolver& solver, Node& node, double x, ValueCell& target) {
  Evaluator& ev = solver.evaluator();
  if (!std::isfinite(x)) ev.note_error(kStatusExponentOverflow);
  ev.push(x);
  solver.compute_or_check(op_identity, node, target);
}

// s := p * q, computed into unknown parts or checked against known ones.
void complex_product(DirectSolver& solver, Node& node, Pair p, Pair q, Pair s) {
  const Complex c = value_of(p) * value_of(q);
  compute_or_check_part(solver, node, c.re, *s.re);
  if (node.status != kStatusSatisfied) return;
  compute_or_check_part(solver, node, c.im, *s.im);
}

// out := num / den; 0 / 0 is undetermined (nothing stored), any other
// division by 0 a failure.
void complex_quotient(DirectSolver& solver, Node& node, Pair num, Pair den, Pair out) {
  Evaluator& ev = solver.evaluator();
  if (is_zero(value_of(den))) {
    const bool zero = is_zero(value_of(num));
    node.status = zero ? kStatusSatisfied : kStatusDivisionByZero;
    ev.reset();
    return;
  }
  const Complex c = value_of(num) / value_of(den);
  compute_or_check_part(solver, node, c.re, *out.re);
  if (node.status != kStatusSatisfied) {
    ev.reset();
    return;
  }
  compute_or_check_part(solver, node, c.im, *out.im);
}

// All six parts known: s must be p * q (an overflow counts as a mismatch).
void check_product(DirectSolver& solver, Node& node, Pair p, Pair q, Pair s) {
  Evaluator& ev = solver.evaluator();
  const Complex c = value_of(p) * value_of(q);
  const bool agree = ev.error() == 0 && is_finite(c) && approx_equal(c.re, s.re->value) &&
                     approx_equal(c.im, s.im->value);
  if (!agree) {
    node.status = kStatusInconsistent;
    ev.reset();
    return;
  }
  node.status = kStatusSatisfied;
}

// p * q = s for whichever one of the three is missing.
bool product_constraint(DirectSolver& solver, Node& node, Pair p, Pair q, Pair s) {
  const int sp = pair_status(p), sq = pair_status(q), ss = pair_status(s);
  const int worst = std::max(sp, std::max(sq, ss));
  if (worst > 0) {
    node.status = static_cast<std::int16_t>(worst);
    return true;
  }
  const int sum = sp + sq + ss;
  if (sum == kPairUnknown) {
    if (sp != 0)
      complex_quotient(solver, node, s, q, p);
    else if (sq != 0)
      complex_quotient(solver, node, s, p, q);
    else
      complex_product(solver, node, p, q, s);
    return true;
  }
  if (sum == 0) {
    check_product(solver, node, p, q, s);
    return true;
  }
  return false;
}

// The part check of complex equations and relations: an error part spreads
// to its partner (unless that is an input) and makes the node inconsistent;
// two unknown parts give nothing; a symbolic part is an error.
int part_check(ValueCell& x, ValueCell& y) {
  if (x.state == kError) {
    if (!is_input(y)) y.state = kError;
    return kStatusInconsistent;
  }
  if (y.state == kError) {
    if (!is_input(x)) x.state = kError;
    return kStatusInconsistent;
  }
  if (!is_known(&x) && !is_known(&y)) return kNothing;
  if ((is_known(&x) && is_non_numeric(x.value)) || (is_known(&y) && is_non_numeric(y.value)))
    return kStatusInvalidSymbolic;
  return kGoOn;
}

int equate_parts(ValueCell& x, ValueCell& y) {
  const int c = part_check(x, y);
  if (c != kGoOn) return c;
  if (!is_known(&x)) {
    set_computed_value(x, y.value);
    return 0;
  }
  if (!is_known(&y)) {
    set_computed_value(y, x.value);
    return 0;
  }
  return approx_equal(x.value, y.value) ? 0 : kStatusInconsistent;
}

int compare_parts(ValueCell& x, ValueCell& y) {
  const int c = part_check(x, y);
  if (c != kGoOn) return c;
  if (!is_known(&x) || !is_known(&y)) return kNothing;
  return approx_equal(x.value, y.value) ? 0 : kPartsDiffer;
}

bool complex_relation(Node& node, int polarity) {
  ValueCell** a = node.args;
  const int i = compare_parts(*a[1], *a[3]);
  const int r = compare_parts(*a[0], *a[2]);
  if (r > 0 || i > 0) {
    node.status = static_cast<std::int16_t>(std::max(r, i));
    return true;
  }
  if (r == kNothing || i == kNothing) return false;
  const int t = r == 0 && i == 0 ? 1 : 0;
  const double v = t == polarity ? 1.0 : 0.0;
  ValueCell& result = *node.result;
  if (is_known(&result)) {
    node.status = approx_equal(result.value, v) ? kStatusSatisfied : kStatusInconsistent;
  } else {
    set_computed_value(result, v);
    node.status = kStatusSatisfied;
  }
  return true;
}

bool rcis(DirectSolver& solver, Node& node, bool degrees) {
  Evaluator& ev = solver.evaluator();
  ValueCell& modulus = *node.args[0];
  ValueCell& angle = *node.args[1];
  ValueCell& im = *node.args[2];
  ValueCell& re = *node.result;
  const int k = 8 * classify(&re) + 4 * classify(&im) + 2 * classify(&modulus) + classify(&angle);
  if (k >= kClassSymbolic) {
    node.status = kStatusInvalidSymbolic;
    return true;
  }
  if ((k & 3) == 3) {
    // re = M cos A, im = M sin A, on the value stack: the cosine and sine
    // are the library primitives (the COSD and SIND handlers for degrees)
    // with their error capture, and multiply is the handler of each part.
    ev.push(modulus.value);
    ev.duplicate();
    ev.push(angle.value);
    if (degrees)
      fn_cosd(ev);
    else
      ev.cos();
    solver.compute_or_check(op_multiply, node, re);
    if (node.status != kStatusSatisfied) {
      ev.reset();
      return true;
    }
    ev.push(angle.value);
    if (degrees)
      fn_sind(ev);
    else
      ev.sin();
    solver.compute_or_check(op_multiply, node, im);
    if (node.status != kStatusSatisfied) ev.reset();
    return true;
  }
  if ((k & 12) == 12) {
    // M = |(re, im)|; A = the angle of the point (re, im), through the
    // ATAN2 or ATAN2D handler (undetermined at the origin).
    compute_or_check_part(solver, node, calvox::modulus(Complex{re.value, im.value}), modulus);
    if (node.status != kStatusSatisfied) return true;
    ev.push(im.value);
    ev.push(re.value);
    solver.compute_or_check(degrees ? fn_atan2d : fn_atan2, node, angle);
    return true;
  }
  return false;
}

}  // namespace

// ---- Sums, differences, negation ------------------------------------------------

bool complex_negation_node_solver(DirectSolver& solver, Node& node) {
  const RealOperators real;
  ValueCell** a = node.args;  // aRe, aIm, cIm
  const int i = run_real(solver, real.negate, a[1], nullptr, a[2]);
  const int r = run_real(solver, real.negate, a[0], nullptr, node.result);
  return combine_halves(node, r, i);
}

bool complex_addition_node_solver(DirectSolver& solver, Node& node) {
  const RealOperators real;
  ValueCell** a = node.args;  // aRe, aIm, bRe, bIm, cIm
  const int i = run_real(solver, real.add, a[1], a[3], a[4]);
  const int r = run_real(solver, real.add, a[0], a[2], node.result);
  return combine_halves(node, r, i);
}

// a - b = c is solved as b + c = a.
bool complex_subtraction_node_solver(DirectSolver& solver, Node& node) {
  const RealOperators real;
  ValueCell** a = node.args;
  const int i = run_real(solver, real.add, a[3], a[4], a[1]);
  const int r = run_real(solver, real.add, a[2], node.result, a[0]);
  return combine_halves(node, r, i);
}

// ---- Products and quotients --------------------------------------------------------

bool complex_multiplication_node_solver(DirectSolver& solver, Node& node) {
  ValueCell** a = node.args;
  return product_constraint(solver, node, {a[0], a[1]}, {a[2], a[3]}, {node.result, a[4]});
}

// a / b = c is solved as b * c = a.
bool complex_division_node_solver(DirectSolver& solver, Node& node) {
  ValueCell** a = node.args;
  return product_constraint(solver, node, {a[2], a[3]}, {node.result, a[4]}, {a[0], a[1]});
}

// ---- Equation and relations ----------------------------------------------------------

bool complex_equation_node_solver(DirectSolver&, Node& node) {
  ValueCell** a = node.args;
  const int i = equate_parts(*a[1], *a[3]);
  const int r = equate_parts(*a[0], *a[2]);
  return combine_halves(node, r, i);
}

bool complex_equal_node_solver(DirectSolver&, Node& node) { return complex_relation(node, 1); }
bool complex_not_equal_node_solver(DirectSolver&, Node& node) { return complex_relation(node, 0); }

// ---- POWER -----------------------------------------------------------------------------

bool power_node_solver(DirectSolver& solver, Node& node) {
  Evaluator& ev = solver.evaluator();
  ValueCell** a = node.args;  // zRe, zIm, wRe, wIm, cIm
  const int sz = pair_status({a[0], a[1]});
  const int sw = pair_status({a[2], a[3]});
  const int sc = pair_status({node.result, a[4]});
  for (int s : {sz, sw, sc}) {
    if (s > 0) {
      node.status = static_cast<std::int16_t>(s);
      return true;
    }
  }
  if (sz < 0 || sw < 0) return false;

  // The exponent must be a real integer of at most 32767 in magnitude.
  ev.push(a[2]->value);
  const bool integral = ev.snap_to_integer();
  const std::int16_t exponent = integral ? ev.pop_integer() : 0;
  if (!integral || a[3]->value != 0.0 || ev.error() != 0) {
    ev.reset();
    node.status = kStatusPowerError;
    return true;
  }

  const int n = exponent < 0 ? -exponent : exponent;
  const Complex z{a[0]->value, a[1]->value};
  Complex acc = integer_power(z, n);
  int code = 0;
  if (exponent < 0) {
    // 1 / z^n. When z^n has left the range of doubles (it overflowed, or is
    // too small for its reciprocal to be formed), (1 / z)^n instead: its
    // intermediate values lie on the side of the result. 1 / 0 is the
    // invalid operation 0/0.
    if (is_finite(acc) && max_part(acc) >= DBL_MIN)
      acc = reciprocal(acc);
    else if (is_zero(z))
      code = kStatusArgumentError;
    else
      acc = integer_power(reciprocal(z), n);
  }
  if (code == 0 && !is_finite(acc)) code = kStatusExponentOverflow;
  if (code != 0) {
    node.status = static_cast<std::int16_t>(code);
    ev.reset();
    return true;
  }
  compute_or_check_part(solver, node, acc.re, *node.result);
  if (node.status > 0) return true;
  compute_or_check_part(solver, node, acc.im, *a[4]);
  return true;
}

// ---- RCIS and RCISD ---------------------------------------------------------------------

bool rcis_node_solver(DirectSolver& solver, Node& node) { return rcis(solver, node, false); }
bool rcisd_node_solver(DirectSolver& solver, Node& node) { return rcis(solver, node, true); }

void register_complex_operators(OperatorTable& table) {
  const OperatorTable::Operators& ops = table.ops();
  ops.c_negate->node_solver = complex_negation_node_solver;
  ops.c_add->node_solver = complex_addition_node_solver;
  ops.c_subtract->node_solver = complex_subtraction_node_solver;
  ops.c_multiply->node_solver = complex_multiplication_node_solver;
  ops.c_divide->node_solver = complex_division_node_solver;
  ops.c_equation->node_solver = complex_equation_node_solver;
  ops.c_equal->node_solver = complex_equal_node_solver;
  ops.c_not_equal->node_solver = complex_not_equal_node_solver;
}

}  // namespace calvox
