#include "functions/function_handlers.h"

#include <cmath>

#include "eval/approx.h"
#include "eval/value.h"
#include "functions/special_math.h"

namespace calvox {

namespace {

constexpr double kDegreesToRadians = Evaluator::kPi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / Evaluator::kPi;
constexpr double kTwoPi = 2.0 * Evaluator::kPi;

// Beyond this magnitude x*x overflows in the inverse hyperbolic formulas,
// while ln(2|x|) is already exact to the last bit.
constexpr double kHugeArgument = 1e150;

// True when the top n values are numeric; otherwise records code 7 (an
// operation on a symbolic value) and returns false.
bool numeric_operands(Evaluator& ev, int n) {
  for (int i = 0; i < n && i < ev.depth(); ++i) {
    if (is_non_numeric(ev.at(i))) {
      ev.note_error(kStatusArgumentError);
      return false;
    }
  }
  if (ev.depth() < n) {
    ev.note_error(kStatusStackUnderflow);
    return false;
  }
  return true;
}

void to_degrees(Evaluator& ev) {
  ev.push(kRadiansToDegrees);
  ev.multiply();
}

// a b -> atan2(a, b). The point (0, 0) has no angle: it is reported as a
// library domain error, which the callers' function code turns into the
// undetermined code 10.
void atan2_primitive(Evaluator& ev) {
  if (ev.depth() >= 2 && ev.at(0) == 0.0 && ev.at(1) == 0.0) {
    ev.drop();
    ev.drop();
    ev.note_error(kStatusDomainError);
    ev.push_zero();
    return;
  }
  ev.atan2();
}

// A degree angle reduced to [0, 180): negative angles are mirrored (sine
// and tangent are odd), then t = x mod 360, and t >= 180 is brought down by
// a half turn.
struct ReducedDegrees {
  double t;
  bool mirrored;   // x was negative
  bool half_turn;  // 180 was taken off
};

ReducedDegrees reduce_degrees(double x) {
  ReducedDegrees r{std::fmod(std::fabs(x), 360.0), x < 0.0, false};
  if (r.t >= 180.0) {
    r.t -= 180.0;
    r.half_turn = true;
  }
  return r;
}

double sine_of_degrees(double x) {
  const ReducedDegrees r = reduce_degrees(x);
  const double s = r.t >= 90.0 ? std::cos((r.t - 90.0) * kDegreesToRadians)
                               : std::sin(r.t * kDegreesToRadians);
  return r.mirrored != r.half_turn ? -s : s;
}

// theta mod 360 in [0, 360).
double full_turn_degrees(double theta) {
  double t = std::fmod(theta, 360.0);
  if (t < 0.0) t += 360.0;
  return t;
}

// Whether two angles in radians agree modulo `period`, by approximate
// equality of their reductions (the reductions are brought next to each
// other across the wrap-around point first).
int angles_agree(double computed, double given, double period) {
  if (is_non_numeric(computed) || is_non_numeric(given)) return 0;
  double a = std::fmod(computed, period);
  double b = std::fmod(given, period);
  if (a < 0.0) a += period;
  if (b < 0.0) b += period;
  if (a - b > period / 2.0)
    b += period;
  else if (b - a > period / 2.0)
    a += period;
  return approx_equal(a, b) ? 1 : 0;
}

// y x -> : the raw library arcsine or arccosine of x against y (converted
// from degrees when asked).
int inverse_angle_check(Evaluator& ev, void (Evaluator::*primitive)(), bool degrees) {
  if (!numeric_operands(ev, 2)) return 0;
  (ev.*primitive)();
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return 0;
  if (degrees) given *= kDegreesToRadians;
  return angles_agree(computed, given, kTwoPi);
}

// y x -> : twice atan(x) against twice y, modulo 2 pi.
int half_turn_check(Evaluator& ev, bool degrees) {
  if (!numeric_operands(ev, 2)) return 0;
  ev.atan();
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return 0;
  if (degrees) given *= kDegreesToRadians;
  return angles_agree(2.0 * computed, 2.0 * given, kTwoPi);
}

// y x z -> : atan2(x, z) against y modulo 2 pi. A point without an angle
// agrees with every y.
int two_argument_angle_check(Evaluator& ev, bool degrees) {
  if (!numeric_operands(ev, 3)) return 0;
  atan2_primitive(ev);
  ev.set_function_error(kStatusUndeterminedAngle);
  if (ev.error() == kStatusUndeterminedAngle) {
    ev.reset();
    return 1;
  }
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return 0;
  if (degrees) given *= kDegreesToRadians;
  return angles_agree(computed, given, kTwoPi);
}

void push_result(Evaluator& ev, const MathResult& r) {
  if (r.code == kStatusExponentOverflow) {
    ev.note_error(r.code);  // as the floating-point capture would
  } else if (r.code != 0) {
    ev.fail_with(r.code);
    return;
  }
  ev.push(r.value);
}

}  // namespace

// ---- Elementary ----------------------------------------------------------

void fn_identity(Evaluator&) {}

void fn_sqrt(Evaluator& ev) {
  ev.sqrt();
  ev.set_function_error(kStatusSqrtError);
}

void fn_sqrt_inverse(Evaluator& ev) {
  // A square root is never negative: a negative result has no argument, so
  // squaring it would give an argument whose root is not that result.
  const double r = ev.peek();
  if (is_numeric(r) && r < 0 && !is_approx_zero(r)) {
    ev.fail_with(kStatusSqrtError);
    return;
  }
  ev.square();
}

void fn_ln(Evaluator& ev) {
  ev.ln();
  ev.set_function_error(kStatusLnError);
}

void fn_exp(Evaluator& ev) { ev.exp(); }

void fn_log10(Evaluator& ev) {
  ev.log10();
  ev.set_function_error(kStatusLogError);
}

void fn_ten_to(Evaluator& ev) {
  ev.push(10.0);
  ev.swap();
  ev.power();
}

void fn_mod(Evaluator& ev) {
  ev.modulo();
  ev.set_function_error(kStatusModError);
}

void fn_step(Evaluator& ev) {
  const int s = ev.compare_and_pop();
  ev.push(s >= 0 ? 1.0 : 0.0);
}

void fn_sign(Evaluator& ev) {
  const int s = ev.sign();
  ev.drop();
  ev.push(static_cast<double>(s));
}

void fn_abs(Evaluator& ev) { ev.absolute_value(); }
void fn_floor(Evaluator& ev) { ev.floor(); }
void fn_ceiling(Evaluator& ev) { ev.ceiling(); }
void fn_truncate(Evaluator& ev) { ev.truncate(); }
void fn_e(Evaluator& ev) { ev.push_e(); }
void fn_pi(Evaluator& ev) { ev.push_pi(); }

void fn_not(Evaluator& ev) {
  ev.push_one();
  ev.reverse_subtract();
}

void fn_eqv(Evaluator& ev) {
  const double y = ev.pop();
  const double x = ev.pop();
  ev.push(x == y || value_bits(x) == value_bits(y) ? 1.0 : 0.0);
}

// ---- Trigonometric, radians ---------------------------------------------

void fn_sin(Evaluator& ev) { ev.sin(); }
void fn_cos(Evaluator& ev) { ev.cos(); }
void fn_tan(Evaluator& ev) { ev.tan(); }
void fn_atan(Evaluator& ev) { ev.atan(); }

void fn_asin(Evaluator& ev) {
  ev.asin();
  ev.set_function_error(kStatusAsinError);
}

void fn_acos(Evaluator& ev) {
  ev.acos();
  ev.set_function_error(kStatusAcosError);
}

void fn_atan2(Evaluator& ev) {
  atan2_primitive(ev);
  ev.set_function_error(kStatusUndeterminedAngle);
}

// ---- Trigonometric, degrees ----------------------------------------------

void fn_sind(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  const double x = ev.pop();
  ev.push(sine_of_degrees(x));
}

void fn_cosd(Evaluator& ev) {
  ev.push(90.0);
  ev.add();
  fn_sind(ev);
}

void fn_tand(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  const ReducedDegrees r = reduce_degrees(ev.pop());
  if (r.t == 90.0) {
    ev.fail_with(kStatusExponentOverflow);
    return;
  }
  const double t = std::tan(r.t * kDegreesToRadians);
  ev.push(r.mirrored ? -t : t);
}

void fn_asind(Evaluator& ev) {
  fn_asin(ev);
  to_degrees(ev);
}

void fn_acosd(Evaluator& ev) {
  fn_acos(ev);
  to_degrees(ev);
}

void fn_atand(Evaluator& ev) {
  ev.atan();
  to_degrees(ev);
}

void fn_atan2d(Evaluator& ev) {
  atan2_primitive(ev);
  to_degrees(ev);
  ev.set_function_error(kStatusUndeterminedAngle);
}

// ---- Checks ----------------------------------------------------------------

int check_asin(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::asin, false); }
int check_acos(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::acos, false); }
int check_asind(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::asin, true); }
int check_acosd(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::acos, true); }
int check_atan(Evaluator& ev) { return half_turn_check(ev, false); }
int check_atand(Evaluator& ev) { return half_turn_check(ev, true); }
int check_atan2(Evaluator& ev) { return two_argument_angle_check(ev, false); }
int check_atan2d(Evaluator& ev) { return two_argument_angle_check(ev, true); }

// ---- Inverses of the two-argument arctangents ----------------------------

void atan2_solve_first(Evaluator& ev) {
  ev.swap();  // y theta
  ev.tan();
  ev.multiply();
}

void atan2_solve_second(Evaluator& ev) {
  if (ev.depth() >= 2 && ev.at(1) == 0.0) {
    ev.fail_with(ev.at(0) == 0.0 ? kStatusUndeterminedAngle : kStatusAtan2Error);
    return;
  }
  ev.swap();  // x theta
  ev.tan();
  ev.divide();
}

void atan2d_solve_first(Evaluator& ev) {
  if (!numeric_operands(ev, 2)) return;
  const double y = ev.pop();
  const double t = full_turn_degrees(ev.pop());
  if (std::fabs(t - 180.0) == 90.0) {
    ev.fail_with(y == 0.0 ? kStatusUndeterminedAngle : kStatusAtan2Error);
    return;
  }
  ev.push(y);
  ev.push(t == 180.0 ? 0.0 : std::tan(t * kDegreesToRadians));
  ev.multiply();
}

void atan2d_solve_second(Evaluator& ev) {
  if (!numeric_operands(ev, 2)) return;
  const double x = ev.pop();
  const double t = full_turn_degrees(ev.pop());
  if (std::fabs(t - 90.0) == 90.0) {
    ev.fail_with(x == 0.0 ? kStatusUndeterminedAngle : kStatusAtan2Error);
    return;
  }
  if (std::fabs(t - 180.0) == 90.0) {
    ev.push_zero();
    return;
  }
  ev.push(x);
  ev.push(std::tan(t * kDegreesToRadians));
  ev.divide();
}

// ---- Hyperbolic ------------------------------------------------------------

void fn_sinh(Evaluator& ev) { ev.sinh(); }
void fn_cosh(Evaluator& ev) { ev.cosh(); }
void fn_tanh(Evaluator& ev) { ev.tanh(); }

void fn_asinh(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  const double x = ev.peek();
  if (std::fabs(x) > kHugeArgument) {
    ev.drop();
    ev.push(std::copysign(std::log(2.0) + std::log(std::fabs(x)), x));
    return;
  }
  // w = sqrt(x^2 + 1); ln(x + w) for x > 0, -ln(w - x) otherwise, which
  // avoids the cancellation of x + w for negative x.
  ev.duplicate();
  ev.square();
  ev.push_one();
  ev.add();
  ev.sqrt();
  if (x > 0.0) {
    ev.add();
    ev.ln();
  } else {
    ev.reverse_subtract();
    ev.ln();
    ev.negate();
  }
  ev.set_function_error(kStatusAsinhError);
}

void fn_acosh(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  const double x = ev.peek();
  if (x > kHugeArgument) {
    ev.drop();
    ev.push(std::log(2.0) + std::log(x));
    return;
  }
  ev.duplicate();
  ev.square();
  ev.push_one();
  ev.subtract();
  ev.sqrt();
  ev.add();
  ev.ln();
  ev.set_function_error(kStatusAcoshError);
}

void fn_atanh(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  const double x = ev.pop();
  ev.push(1.0 + x);
  ev.push(1.0 - x);
  ev.divide();
  ev.ln();
  ev.push(0.5);
  ev.multiply();
  ev.set_function_error(kStatusAtanhError);
}

// ---- Special functions ---------------------------------------------------

void fn_erf(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  ev.push(erf_series(ev.pop()));
}

void fn_inverse_erf(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  push_result(ev, inverse_erf(ev.pop()));
}

void fn_gamma(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  push_result(ev, gamma_stirling(ev.pop()));
}

void fn_inverse_gamma(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  push_result(ev, inverse_gamma(ev.pop()));
}

}  // namespace calvox
