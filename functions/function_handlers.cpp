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

// Below these arguments the logarithm formulas of the inverse hyperbolic
// functions take the logarithm of a value near 1, whose rounding swamps a
// small result; the library's functions are used there instead. From them
// up the formulas are within about two units in the last place.
constexpr double kAsinhFormulaFrom = 1.0;  // |x|
constexpr double kAcoshFormulaFrom = 2.0;  // x
constexpr double kAtanhFormulaFrom = 0.5;  // |x|

double lib_asinh(double x) { return std::asinh(x); }
double lib_acosh(double x) { return std::acosh(x); }
double lib_atanh(double x) { return std::atanh(x); }

// True when the top n values are numeric; otherwise records
// kStatusArgumentError (an operation on a symbolic value) and returns false.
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
// library domain error, which the callers' function code turns into
// kStatusUndeterminedAngle.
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

// A non-negative angle in degrees as whole quarter turns q (0 to 3) and the
// rest s in [0, 90): a mod 360 = 90 q + s. fmod and the subtraction are
// exact, so no angle, however large, loses its low digits here.
struct Quarters {
  int q;
  double s;
};

Quarters quarters_of(double a) {
  const double t = std::fmod(a, 360.0);
  const int q = t >= 270.0 ? 3 : (t >= 180.0 ? 2 : (t >= 90.0 ? 1 : 0));
  return {q, t - 90.0 * q};
}

double without_negative_zero(double r) { return r == 0.0 ? 0.0 : r; }

// sin(90 q + s degrees), exactly 0 or +-1 when s is 0. Past 45 the cosine
// of s is taken as the sine of 90 - s (an exact difference): the cosine of
// an angle near a quarter turn would carry the rounding of the angle in
// radians into every digit of its small result.
double sine_of_quarters(int q, double s) {
  double r;
  if (q % 2 == 0)
    r = std::sin(s * kDegreesToRadians);
  else if (s <= 45.0)
    r = std::cos(s * kDegreesToRadians);
  else
    r = std::sin((90.0 - s) * kDegreesToRadians);
  return q >= 2 ? -r : r;
}

double sine_of_degrees(double x) {
  const Quarters w = quarters_of(std::fabs(x));
  const double r = sine_of_quarters(w.q, w.s);
  return without_negative_zero(x < 0.0 ? -r : r);
}

// cos x = sin(x + 90), with x + 90 formed exactly: for x >= 0 a quarter
// turn is added to the reduced angle (x + 90 itself would round away the
// low digits of x); for x <= -90 one is taken off, sin(x + 90) being
// -sin(|x| - 90); in between x + 90 is exact or, where it rounds, the sine
// of it is flat.
double cosine_of_degrees(double x) {
  const Quarters w = quarters_of(std::fabs(x));
  if (x >= 0.0) return without_negative_zero(sine_of_quarters((w.q + 1) % 4, w.s));
  if (x <= -90.0) return without_negative_zero(-sine_of_quarters((w.q + 3) % 4, w.s));
  return sine_of_degrees(x + 90.0);
}

// tan(x degrees) into r; false at the poles, the odd multiples of 90. The
// tangent or cotangent of s is taken from an angle of at most 45 degrees:
// the tangent of one near a quarter turn would magnify its rounding.
bool tangent_of_degrees(double x, double& r) {
  const Quarters w = quarters_of(std::fabs(x));
  const bool cotangent = w.q % 2 == 1;  // tan(90 + s) = -1 / tan(s)
  if (cotangent && w.s == 0.0) return false;
  if (w.s <= 45.0) {
    const double t = std::tan(w.s * kDegreesToRadians);
    r = cotangent ? -1.0 / t : t;
  } else {
    const double t = std::tan((90.0 - w.s) * kDegreesToRadians);
    r = cotangent ? -t : 1.0 / t;
  }
  r = without_negative_zero(x < 0.0 ? -r : r);
  return true;
}

// An angle given in degrees, in radians, with whole turns taken off first
// (exactly): the conversion of a large angle would lose its place in the turn.
double turn_reduced_radians(double degrees) {
  return std::fmod(degrees, 360.0) * kDegreesToRadians;
}

// Whether two angles in radians agree modulo `period`, by approximate
// equality of their reductions (the reductions are brought next to each
// other across the wrap-around point first).
bool angles_agree(double computed, double given, double period) {
  if (is_non_numeric(computed) || is_non_numeric(given)) return false;
  double a = std::fmod(computed, period);
  double b = std::fmod(given, period);
  if (a < 0.0) a += period;
  if (b < 0.0) b += period;
  if (a - b > period / 2.0)
    b += period;
  else if (b - a > period / 2.0)
    a += period;
  return approx_equal(a, b);
}

// y x -> : the raw library arcsine or arccosine of x against y (converted
// from degrees when asked).
bool inverse_angle_check(Evaluator& ev, void (Evaluator::*primitive)(), bool degrees) {
  if (!numeric_operands(ev, 2)) return false;
  (ev.*primitive)();
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return false;
  if (degrees) given = turn_reduced_radians(given);
  return angles_agree(computed, given, kTwoPi);
}

// y x -> : twice atan(x) against twice y, modulo 2 pi.
bool half_turn_check(Evaluator& ev, bool degrees) {
  if (!numeric_operands(ev, 2)) return false;
  ev.atan();
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return false;
  if (degrees) given = turn_reduced_radians(given);
  return angles_agree(2.0 * computed, 2.0 * given, kTwoPi);
}

// y x z -> : atan2(x, z) against y modulo 2 pi. A point without an angle
// agrees with every y.
bool two_argument_angle_check(Evaluator& ev, bool degrees) {
  if (!numeric_operands(ev, 3)) return false;
  atan2_primitive(ev);
  ev.set_function_error(kStatusUndeterminedAngle);
  if (ev.error() == kStatusUndeterminedAngle) {
    ev.reset();
    return true;
  }
  const double computed = ev.pop();
  double given = ev.pop();
  if (ev.error() != 0) return false;
  if (degrees) given = turn_reduced_radians(given);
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
  if (!numeric_operands(ev, 1)) return;
  const double x = ev.pop();
  ev.push(cosine_of_degrees(x));
}

void fn_tand(Evaluator& ev) {
  if (!numeric_operands(ev, 1)) return;
  double r;
  if (!tangent_of_degrees(ev.pop(), r)) {
    ev.fail_with(kStatusExponentOverflow);
    return;
  }
  ev.push(r);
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

bool check_asin(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::asin, false); }
bool check_acos(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::acos, false); }
bool check_asind(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::asin, true); }
bool check_acosd(Evaluator& ev) { return inverse_angle_check(ev, &Evaluator::acos, true); }
bool check_atan(Evaluator& ev) { return half_turn_check(ev, false); }
bool check_atand(Evaluator& ev) { return half_turn_check(ev, true); }
bool check_atan2(Evaluator& ev) { return two_argument_angle_check(ev, false); }
bool check_atan2d(Evaluator& ev) { return two_argument_angle_check(ev, true); }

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
  double tangent;  // exactly 0 at multiples of 180
  if (!tangent_of_degrees(ev.pop(), tangent)) {
    ev.fail_with(y == 0.0 ? kStatusUndeterminedAngle : kStatusAtan2Error);
    return;
  }
  ev.push(y);
  ev.push(tangent);
  ev.multiply();
}

void atan2d_solve_second(Evaluator& ev) {
  if (!numeric_operands(ev, 2)) return;
  const double x = ev.pop();
  const double theta = ev.pop();
  const double t = std::fmod(std::fabs(theta), 360.0);
  if (t == 0.0 || t == 180.0) {
    ev.fail_with(x == 0.0 ? kStatusUndeterminedAngle : kStatusAtan2Error);
    return;
  }
  double tangent;
  if (!tangent_of_degrees(theta, tangent)) {
    ev.push_zero();
    return;
  }
  ev.push(x);
  ev.push(tangent);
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
  if (std::fabs(x) < kAsinhFormulaFrom) {
    ev.apply_library(lib_asinh);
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
  if (x < kAcoshFormulaFrom) {
    ev.apply_library(lib_acosh);  // a NaN below 1: a domain error
    ev.set_function_error(kStatusAcoshError);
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
  if (std::fabs(ev.peek()) < kAtanhFormulaFrom) {
    ev.apply_library(lib_atanh);
    return;
  }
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
