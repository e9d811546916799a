/*
 * Drives the stack handlers directly, with no compiled rule or solver between. Each run pushes its
 * operands on a fresh Evaluator, calls one handler and hands back either the popped result or the
 * pending error code, so nothing carries over from one case to the next. Fixed tables cover
 * results, argument errors and the checks modulo a period; forward and inverse functions are
 * composed through two separate runs. The last tests measure errors in units in the last place
 * against long double formulas, and skip themselves where long double has no extra digits to
 * offer.
 */
#include "functions/function_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compiler/operator_record.h"
#include "functions/special_math.h"
#include "functions/ulp_test_support.h"

namespace calvox {
namespace {

constexpr double kPi = Evaluator::kPi;
// Negative, so that it cannot be taken for a status: run_table treats only codes above 0 as
// expected errors, and both 0 and kExact go on to the value comparison.
constexpr int kExact = -1;  // expected value must match bit for bit

// The value stays 0.0 when code is not 0, so look at code before using it.
struct Outcome {
  double value = 0.0;
  int code = 0;
};

// Operands are pushed in list order, so the last one ends on top as the handlers expect: {7, 3}
// for fn_mod puts 3 on top and computes 7 mod 3.
Outcome run(void (*h)(Evaluator&), const std::vector<double>& operands) {
  Evaluator ev;
  for (double x : operands) ev.push(x);
  h(ev);
  Outcome o;
  o.code = ev.error();
  // After an error the stack is left unread, because only the code is part of a failing outcome.
  if (o.code == 0) {
    // A depth of 1 shows that the operands were consumed and one result was left; a two-argument
    // handler that forgot to drop one would show 2. EXPECT is used because the ASSERT macros need
    // a function returning void.
    EXPECT_EQ(1, ev.depth());
    o.value = ev.pop();
  }
  return o;
}

// The expected value is not read when code is positive; the error rows just hold 0 there.
struct HandlerCase {
  const char* name;
  void (*handler)(Evaluator&);
  std::vector<double> operands;
  double expected;
  int code;  // expected error code; kExact: no error and an exact value
};

// Values are compared by approximate equality unless marked exact.
void run_table(const std::vector<HandlerCase>& table) {
  for (const HandlerCase& c : table) {
    // The trace adds the row's name to failures, since all rows share the same expectation lines.
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.handler, c.operands);
    if (c.code > 0) {
      EXPECT_EQ(c.code, o.code);
      continue;
    }
    // An unexpected error ends this table at once, and the rows after it are not run.
    ASSERT_EQ(0, o.code);
    // EXPECT_EQ compares doubles with ==, so a result of -0 also meets an expected 0, as in the
    // row for SIND of -180.
    if (c.code == kExact)
      EXPECT_EQ(c.expected, o.value);
    else
      EXPECT_TRUE(approx_equal(c.expected, o.value)) << o.value;
  }
}

TEST(FunctionHandlers, ElementaryAndTheirArgumentErrors) {
  // A symbol travels on the stack as a double, so it fits in the same operand lists as numbers.
  const double sym = make_symbol(7);
  // MOD takes the sign of its first operand: -7 mod 3 is -1, where a floored remainder would give
  // 2. EXP of 1000 must overflow because a double ends near e^709.78. The rows with a symbol and a
  // negative operand keep apart the general argument error and SQRT's own.
  run_table({
      {"sqrt 4", fn_sqrt, {4}, 2, kExact},
      {"sqrt -1", fn_sqrt, {-1}, 0, kStatusSqrtError},
      {"sqrt of a symbol stays 7", fn_sqrt, {sym}, 0, kStatusArgumentError},
      {"ln 0", fn_ln, {0}, 0, kStatusLnError},
      {"ln e", fn_ln, {Evaluator::kE}, 1, 0},
      {"exp overflow stays 4", fn_exp, {1000}, 0, kStatusExponentOverflow},
      {"log -5", fn_log10, {-5}, 0, kStatusLogError},
      {"ten to 3", fn_ten_to, {3}, 1000, 0},
      {"mod 7 3", fn_mod, {7, 3}, 1, kExact},
      {"mod -7 3", fn_mod, {-7, 3}, -1, kExact},
      {"mod by zero is MOD's error", fn_mod, {7, 0}, 0, kStatusModError},
      {"step 3 3", fn_step, {3, 3}, 1, kExact},
      {"step 2 3", fn_step, {2, 3}, 0, kExact},
      {"sign -4", fn_sign, {-4}, -1, kExact},
      {"sign 0", fn_sign, {0}, 0, kExact},
      {"not 1", fn_not, {1}, 0, kExact},
      {"eqv 1 1", fn_eqv, {1, 1}, 1, kExact},
      {"eqv 0 1", fn_eqv, {0, 1}, 0, kExact},
      {"int -2.7", fn_truncate, {-2.7}, -2, kExact},
  });
}

TEST(FunctionHandlers, DegreesAreExactAtQuarterTurns) {
  // Converting 180 to radians first would give a sine near 1.2E-16 instead of 0, which is why
  // these rows are exact. SIND of 750 is two turns plus 30 degrees, hence 0.5. At odd multiples of
  // 90 the cosine is exactly 0, so the tangent has to report overflow and not a huge number.
  run_table({
      {"sind 180", fn_sind, {180}, 0, kExact},
      {"sind 270", fn_sind, {270}, -1, kExact},
      {"sind 90", fn_sind, {90}, 1, kExact},
      {"sind -180", fn_sind, {-180}, 0, kExact},
      {"sind -90", fn_sind, {-90}, -1, kExact},
      {"sind 750", fn_sind, {750}, 0.5, 0},
      {"cosd 90", fn_cosd, {90}, 0, kExact},
      {"cosd 180", fn_cosd, {180}, -1, kExact},
      {"cosd -90", fn_cosd, {-90}, 0, kExact},
      {"tand 90", fn_tand, {90}, 0, kStatusExponentOverflow},
      {"tand 270", fn_tand, {270}, 0, kStatusExponentOverflow},
      {"tand -90", fn_tand, {-90}, 0, kStatusExponentOverflow},
      {"tand 45", fn_tand, {45}, 1, 0},
      {"tand -45", fn_tand, {-45}, -1, 0},
      {"tand 225", fn_tand, {225}, 1, 0},
      {"asind 0.5", fn_asind, {0.5}, 30, 0},
      {"asind 2", fn_asind, {2}, 0, kStatusAsinError},
      {"acosd 0", fn_acosd, {0}, 90, 0},
      {"acosd -1.5", fn_acosd, {-1.5}, 0, kStatusAcosError},
      {"atand 1", fn_atand, {1}, 45, 0},
      {"atan2d 1 1", fn_atan2d, {1, 1}, 45, 0},
      {"atan2d 0 0 undetermined", fn_atan2d, {0, 0}, 0, kStatusUndeterminedAngle},
      {"atan2 0 0 undetermined", fn_atan2, {0, 0}, 0, kStatusUndeterminedAngle},
      {"atan2 1 0", fn_atan2, {1, 0}, kPi / 2, 0},
  });
}

TEST(FunctionHandlers, TwoArgumentArctangentInverses) {
  // The angle comes first and the known argument on top. With theta pi/4 and y 2, x is 2 *
  // tan(pi/4) = 2. At a pole of the quotient two outcomes must stay distinct: theta 0 with x 0
  // fits many values of y and is undetermined, while theta 0 with x 2 fits none and is ATAN2's
  // error. For 180 and 270 degrees the answer must be exactly 0.
  run_table({
      {"x from theta pi/4, y 2", atan2_solve_first, {kPi / 4, 2}, 2, 0},
      {"y from theta pi/4, x 3", atan2_solve_second, {kPi / 4, 3}, 3, 0},
      {"y from theta 0, x 0", atan2_solve_second, {0, 0}, 0, kStatusUndeterminedAngle},
      {"y from theta 0, x 2", atan2_solve_second, {0, 2}, 0, kStatusAtan2Error},
      {"deg x from 90, y 0", atan2d_solve_first, {90, 0}, 0, kStatusUndeterminedAngle},
      {"deg x from -90, y 1", atan2d_solve_first, {-90, 1}, 0, kStatusAtan2Error},
      {"deg x from 180, y -3", atan2d_solve_first, {180, -3}, 0, kExact},
      {"deg x from 45, y 2", atan2d_solve_first, {45, 2}, 2, 0},
      {"deg y from 180, x 0", atan2d_solve_second, {180, 0}, 0, kStatusUndeterminedAngle},
      {"deg y from 0, x 1", atan2d_solve_second, {0, 1}, 0, kStatusAtan2Error},
      {"deg y from 270, x 5", atan2d_solve_second, {270, 5}, 0, kExact},
      {"deg y from 45, x 3", atan2d_solve_second, {45, 3}, 3, 0},
  });
}

TEST(FunctionHandlers, HyperbolicInversesComposeWithForward) {
  struct Pair {
    const char* name;
    void (*forward)(Evaluator&);
    void (*inverse)(Evaluator&);
    double lo, hi;
  };
  // COSH starts above 0 because it is even and ACOSH returns the non-negative branch; close to 0
  // it is also flat, with cosh(0.01) only about 1.00005. TANH stops at 5, where the result is
  // about 0.99991 and still far enough from 1 to recover x.
  for (const Pair p :
       {Pair{"sinh", fn_sinh, fn_asinh, -20, 20}, Pair{"cosh", fn_cosh, fn_acosh, 0.01, 20},
        Pair{"tanh", fn_tanh, fn_atanh, -5, 5}}) {
    for (double x = p.lo; x <= p.hi; x += (p.hi - p.lo) / 37) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(x));
      const Outcome f = run(p.forward, {x});
      ASSERT_EQ(0, f.code);
      // The inverse gets only the computed double on a new evaluator, so it cannot profit from
      // anything the forward call left behind.
      const Outcome back = run(p.inverse, {f.value});
      ASSERT_EQ(0, back.code);
      EXPECT_TRUE(approx_equal(x, back.value)) << back.value;
    }
  }
  // Squaring 1E200 overflows a double, so the textbook ln(x + sqrt(x*x + 1)) would fail here,
  // although the result is only about 461.2. The negative row asks for the same on the other side.
  // ATANH has poles at 1 and -1, so the ends of its interval are errors too.
  run_table({
      {"asinh huge", fn_asinh, {1e200}, std::asinh(1e200), 0},
      {"asinh -huge", fn_asinh, {-1e200}, std::asinh(-1e200), 0},
      {"acosh 0.5", fn_acosh, {0.5}, 0, kStatusAcoshError},
      {"acosh -5", fn_acosh, {-5}, 0, kStatusAcoshError},
      {"atanh 1", fn_atanh, {1}, 0, kStatusAtanhError},
      {"atanh -1", fn_atanh, {-1}, 0, kStatusAtanhError},
      {"atanh 2", fn_atanh, {2}, 0, kStatusAtanhError},
  });
}

TEST(FunctionHandlers, TrigonometricInversesComposeWithForward) {
  struct Pair {
    const char* name;
    void (*forward)(Evaluator&);
    void (*inverse)(Evaluator&);
    double lo, hi;
  };
  // The arc function runs first here, so its whole domain can be swept. The other order gives x
  // back only inside the principal branch: asin(sin(3)) is about 0.1416, not 3.
  for (const Pair p :
       {Pair{"asin", fn_asin, fn_sin, -1, 1}, Pair{"acos", fn_acos, fn_cos, -1, 1},
        Pair{"atan", fn_atan, fn_tan, -50, 50}, Pair{"asind", fn_asind, fn_sind, -1, 1},
        Pair{"acosd", fn_acosd, fn_cosd, -1, 1}, Pair{"atand", fn_atand, fn_tand, -50, 50}}) {
    // The step is accumulated, and the bound keeps each point in the domain: a sum rounded to just
    // above 1 ends the loop and never reaches ASIN.
    for (double x = p.lo; x <= p.hi; x += (p.hi - p.lo) / 29) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(x));
      const Outcome f = run(p.forward, {x});
      ASSERT_EQ(0, f.code);
      const Outcome back = run(p.inverse, {f.value});
      ASSERT_EQ(0, back.code);
      EXPECT_TRUE(approx_equal(x, back.value)) << back.value;
    }
  }
}

// Returns the check's verdict and stores the error code separately, because a false verdict may or
// may not come with an error.
bool run_check(CheckHandler check, const std::vector<double>& operands, int* code) {
  Evaluator ev;
  for (double x : operands) ev.push(x);
  const bool flag = check(ev);
  *code = ev.error();
  return flag;
}

TEST(FunctionHandlers, AngleChecksAgreeModuloTheirPeriod) {
  struct CheckCase {
    const char* name;
    CheckHandler check;
    std::vector<double> operands;  // result, then arguments
    bool expected;
  };
  const double a = std::asin(0.5);
  // The inverse sines and cosines repeat after a full turn, but the arctangent of one argument
  // after half a turn. ATAN2 needs the full turn to tell quadrants apart: atan2(-1, -1) is -3
  // pi/4, half a turn from pi/4, so that row must fail. For -1E-9 against 1E-9 the angles must be
  // compared around the circle, since folding the first into [0, 2 pi) puts it just below 2 pi.
  const std::vector<CheckCase> table = {
      {"asin plus a turn", check_asin, {a + 2 * kPi, 0.5}, true},
      {"asin of a negative plus a turn", check_asin, {-a + 2 * kPi, -0.5}, true},
      {"asin minus a turn", check_asin, {a - 4 * kPi, 0.5}, true},
      {"asin a half turn off", check_asin, {a + kPi, 0.5}, false},
      {"asin out of domain", check_asin, {1, 2}, false},
      {"asin of a symbol", check_asin, {1, make_symbol(3)}, false},
      {"asin near zero across the wrap", check_asin, {-1e-9, 1e-9}, true},
      {"acos plus a turn", check_acos, {std::acos(0.2) + 2 * kPi, 0.2}, true},
      {"asind plus a turn", check_asind, {30 + 360, 0.5}, true},
      {"acosd", check_acosd, {60, 0.5}, true},
      {"atan plus a half turn", check_atan, {std::atan(2.0) + kPi, 2}, true},
      {"atan a quarter turn off", check_atan, {std::atan(2.0) + kPi / 2, 2}, false},
      {"atand plus 180", check_atand, {45 + 180, 1}, true},
      {"atan2 plus a turn", check_atan2, {kPi / 4 + 2 * kPi, 1, 1}, true},
      {"atan2 other quadrant", check_atan2, {kPi / 4, -1, -1}, false},
      {"atan2 of the origin agrees", check_atan2, {5, 0, 0}, true},
      {"atan2d minus a turn", check_atan2d, {135 - 360, 1, -1}, true},
      // 1E22 degrees lies at 280 in its turn; in radians it would be lost.
      {"asind of a huge angle", check_asind, {1e22, -0.984807753012208}, true},
      {"asind of a huge angle elsewhere", check_asind, {1e22, 0.984807753012208}, false},
      {"atand of a huge angle", check_atand, {1e22, -5.671281819617709}, true},
      {"atan2d of a huge angle", check_atan2d, {1e22, -0.984807753012208, 0.17364817766693}, true},
  };
  for (const CheckCase& c : table) {
    SCOPED_TRACE(c.name);
    int code = 0;
    const bool flag = run_check(c.check, c.operands, &code);
    EXPECT_EQ(c.expected, flag);
    // Only agreement promises a clean error state; after a mismatch the code is not constrained
    // here.
    if (flag) {
      EXPECT_EQ(0, code);
    }
  }
}

// ---- Accuracy against a long double reference --------------------------------

using testing::long_double_is_wider;
using testing::ulp_error;

// Written as a long double literal because widening kPi would keep only a double's digits and
// spoil the reference.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr double kFewUlps = 4.0;

// sin(x degrees): x is brought exactly to u in [-90, 90] next to the nearest
// multiple of 180, so the reference keeps its digits near the zeros.
long double sind_reference(long double x) {
  // fmod is exact, so 1E22 folds to 280 without loss. t keeps the sign of x and lies between -360
  // and 360.
  const long double t = std::fmod(x, 360.0L);
  // k is between -2 and 2. For 280 the quotient 1.56 rounds to 2, leaving -80 degrees; for 150 it
  // rounds to 1, leaving -30.
  const long double k = std::nearbyint(t / 180.0L);
  const long double r = std::sin((t - 180.0L * k) * kPiL / 180.0L);
  // Each half turn flips the sine's sign, so an odd k negates: 150 gives -(-0.5) = 0.5. The test
  // against 0 also handles k = -1, whose remainder is -1.
  return std::fmod(k, 2.0L) == 0.0L ? r : -r;
}
// Uses cos(x) = sin(90 - x). The angle is folded before the subtraction because with a 64-bit
// mantissa the spacing at 1E22 is 1024, and the 90 would vanish.
long double cosd_reference(long double x) { return sind_reference(90.0L - std::fmod(x, 360.0L)); }
// At an odd multiple of 90 the divisor is 0 and the quotient infinite; the sweep below leaves such
// arguments out.
long double tand_reference(long double x) { return sind_reference(x) / cosd_reference(x); }

struct ReferenceCase {
  const char* name;
  void (*handler)(Evaluator&);
  double x;
  long double reference;
};

// Results that used to lose their digits to cancellation, to the rounding of
// x + 90, or to a large angle converted to radians.
TEST(FunctionHandlers, KeepTheirDigitsWhereTheFormulaWouldCancel) {
  // Must come first: with equal widths the reference would carry the same rounding errors it is
  // meant to measure.
  if (!long_double_is_wider()) GTEST_SKIP() << "long double is no wider than double";
  // ACOSH's reference widens the double actually passed. Near 1 it behaves like sqrt(2(x - 1)), so
  // the rounding of 1.0000000001 to a double would already show against the decimal value. 90 -
  // 2^-46 is the next double below 90, and its cosine equals the sine of 2^-46 degrees.
  const std::vector<ReferenceCase> table = {
      {"asinh 1E-10", fn_asinh, 1e-10, std::asinh(1e-10L)},
      {"asinh -1E-10", fn_asinh, -1e-10, std::asinh(-1e-10L)},
      {"atanh 1E-10", fn_atanh, 1e-10, std::atanh(1e-10L)},
      {"acosh 1 + 1E-10", fn_acosh, 1.0000000001,
       std::acosh(static_cast<long double>(1.0000000001))},
      {"cosd 1E22 is cos 280", fn_cosd, 1e22, std::cos(280.0L * kPiL / 180.0L)},
      {"cosd just below 90", fn_cosd, 90.0 - 0x1p-46, std::sin(0x1p-46L * kPiL / 180.0L)},
      {"cosd 89.9999999999", fn_cosd, 89.9999999999, cosd_reference(89.9999999999)},
      {"sind 1E22 is sin 280", fn_sind, 1e22, std::sin(280.0L * kPiL / 180.0L)},
      {"sind 179.99999", fn_sind, 179.99999, sind_reference(179.99999)},
      {"tand 1E22 is tan 280", fn_tand, 1e22, std::tan(280.0L * kPiL / 180.0L)},
      {"tand 89.9999999999", fn_tand, 89.9999999999, tand_reference(89.9999999999)},
      {"tand 179.99999", fn_tand, 179.99999, tand_reference(179.99999)},
  };
  for (const ReferenceCase& c : table) {
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.handler, {c.x});
    ASSERT_EQ(0, o.code);
    EXPECT_LE(ulp_error(o.value, c.reference), 1.0) << o.value;
  }
}

std::vector<double> with_negatives(std::vector<double> xs) {
  // The size is taken before the loop because push_back grows xs; testing xs.size() instead would
  // never end.
  const std::size_t n = xs.size();
  for (std::size_t i = 0; i < n; ++i) xs.push_back(-xs[i]);
  return xs;
}

// 10^-300 to 10^300, two mantissas per step.
std::vector<double> magnitudes() {
  std::vector<double> xs;
  // The last k is 295 (-300 + 85 * 7), so the largest value is 3.7E295.
  for (int k = -300; k <= 300; k += 7) {
    xs.push_back(std::pow(10.0, k));
    xs.push_back(3.7 * std::pow(10.0, k));
  }
  return xs;
}

std::vector<double> grid(double lo, double hi, double step) {
  std::vector<double> xs;
  // The step must be positive or the loop does not end. The upper end is met only if the sums land
  // on it: from -1 by 0.0137 the last point is about 0.9865.
  for (double x = lo; x <= hi; x += step) xs.push_back(x);
  return xs;
}

std::vector<double> joined(std::vector<std::vector<double>> parts) {
  std::vector<double> xs;
  for (const std::vector<double>& p : parts) xs.insert(xs.end(), p.begin(), p.end());
  return xs;
}

// Two turns each way, every quarter turn approached from both sides, and
// angles far beyond a turn.
std::vector<double> degree_arguments() {
  std::vector<double> xs = grid(-725.0, 725.0, 1.37);
  // k from -8 to 8 covers -720 to 720 degrees. Near 720 doubles are about 1.14E-13 apart, so the
  // offset 1E-13 rounds to the neighbouring double.
  for (int k = -8; k <= 8; ++k) {
    for (double d : {1e-13, 1e-9, 1e-5, 1e-2, 0.3, 7.0, 44.9}) {
      xs.push_back(90.0 * k + d);
      xs.push_back(90.0 * k - d);
    }
  }
  // Doubles near 1E22 are 2097152 degrees apart, yet each is an exact integer with a definite
  // place in its turn, so an accurate result can still be asked for.
  for (double x : {1e-300, 3e-10, 1e6 + 0.1, 123456789.123, 1e15 + 3, 1e22, 3.3e100, 1e308}) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  return xs;
}

// Arguments near 1 (and -1), from below.
std::vector<double> near_one() {
  std::vector<double> xs;
  // 16 is the last useful exponent: 1 - 1E-16 rounds to the largest double below 1, while 1 -
  // 1E-17 would round to 1 itself.
  for (int k = 1; k <= 16; ++k) xs.push_back(1.0 - std::pow(10.0, -k));
  return with_negatives(xs);
}

// x -> the missing first or second argument of ATAN2D for the angle x and
// the other argument 1: tan x and 1 / tan x.
void atan2d_first_for_one(Evaluator& ev) {
  // The angle is already on the stack from run, so the 1 lands on top as the known argument.
  ev.push_one();
  atan2d_solve_first(ev);
}
void atan2d_second_for_one(Evaluator& ev) {
  ev.push_one();
  atan2d_solve_second(ev);
}

TEST(FunctionHandlers, AgreeWithALongDoubleReferenceOverTheirDomains) {
  if (!long_double_is_wider()) GTEST_SKIP() << "long double is no wider than double";
  // Being constexpr, it can be used in the lambdas below without a capture; a lambda with a
  // capture would not convert to the function pointer in Sweep.
  constexpr long double kDegreesPerRadian = 180.0L / kPiL;
  struct Sweep {
    const char* name;
    void (*handler)(Evaluator&);
    long double (*reference)(long double);
    std::vector<double> arguments;
  };
  const std::vector<double> degrees = degree_arguments();
  // The magnitudes reach far beyond 1, so this list must be filtered before it is given to a
  // function limited to [-1, 1].
  const std::vector<double> unit_interval =
      joined({grid(-1.0, 1.0, 0.0137), near_one(), with_negatives(magnitudes())});
  std::vector<double> cosines_near_one;
  for (double x : magnitudes()) cosines_near_one.push_back(1.0 + x);
  std::vector<double> inside_unit_interval;
  // Strictly below 1, since ATANH has poles at both ends; the list for ASIND and ACOSD keeps the
  // ends.
  for (double x : unit_interval)
    if (std::fabs(x) < 1.0) inside_unit_interval.push_back(x);
  std::vector<double> inside_one;
  for (double x : unit_interval)
    if (std::fabs(x) <= 1.0) inside_one.push_back(x);
  const std::vector<Sweep> sweeps = {
      {"asinh", fn_asinh, [](long double x) { return std::asinh(x); },
       joined({with_negatives(magnitudes()), grid(-4.0, 4.0, 0.0173)})},
      {"acosh", fn_acosh, [](long double x) { return std::acosh(x); },
       joined({magnitudes(), cosines_near_one, grid(1.0, 5.0, 0.0173)})},
      {"atanh", fn_atanh, [](long double x) { return std::atanh(x); }, inside_unit_interval},
      {"sind", fn_sind, sind_reference, degrees},
      {"cosd", fn_cosd, cosd_reference, degrees},
      {"tand", fn_tand, tand_reference, degrees},
      {"atan2d for x", atan2d_first_for_one, tand_reference, degrees},
      {"atan2d for y", atan2d_second_for_one,
       [](long double x) { return cosd_reference(x) / sind_reference(x); }, degrees},
      {"asind", fn_asind, [](long double x) { return std::asin(x) * kDegreesPerRadian; },
       inside_one},
      {"acosd", fn_acosd, [](long double x) { return std::acos(x) * kDegreesPerRadian; },
       inside_one},
      {"atand", fn_atand, [](long double x) { return std::atan(x) * kDegreesPerRadian; },
       joined({with_negatives(magnitudes()), grid(-4.0, 4.0, 0.0173)})},
  };
  for (const Sweep& s : sweeps) {
    double worst = 0.0, worst_x = 0.0;
    for (double x : s.arguments) {
      const long double ref = s.reference(x);
      // Also drops arguments outside the domain, where the reference is NaN, such as ACOSH of the
      // magnitudes below 1. The limit 1E300 stays clear of overflow in a double: 1 / tan of 1E-300
      // degrees is about 5.7E301 and is skipped.
      if (!std::isfinite(ref) || std::fabs(ref) > 1e300L) continue;  // at or next to a pole
      const Outcome o = run(s.handler, {x});
      // An error inside the domain counts as infinitely wrong, so it fails the sweep and its
      // argument is the one reported.
      const double e = o.code != 0 ? std::numeric_limits<double>::infinity()  // an error
                                   : ulp_error(o.value, ref);
      if (e > worst) {
        worst = e;
        worst_x = x;
      }
    }
    // One expectation per function, on the worst argument, keeps a broken handler from printing a
    // line for each point.
    EXPECT_LE(worst, kFewUlps) << s.name << " is " << worst << " units off at "
                               << ::testing::PrintToString(worst_x);
  }
}

TEST(FunctionHandlers, SpecialFunctionsOnTheStack) {
  // GAMMA of 5 is 4! = 24, and its inverse must lead back to 5. For positive x GAMMA has a minimum
  // of about 0.8856 near 1.46, so 0.5 has no inverse there. GAMMA of 200 is 199!, far above the
  // largest double.
  run_table({
      {"erf 0", fn_erf, {0}, 0, kExact},
      {"erf 10", fn_erf, {10}, 1, 0},
      {"erf of a symbol", fn_erf, {make_symbol(2)}, 0, kStatusArgumentError},
      {"inverse erf 0.5", fn_inverse_erf, {0.5}, 0.4769362762044699, 0},
      {"inverse erf 1", fn_inverse_erf, {1}, 0, kStatusErfError},
      {"gamma 5", fn_gamma, {5}, 24, 0},
      {"gamma 0.5", fn_gamma, {0.5}, kSqrtPi, 0},
      {"gamma 0", fn_gamma, {0}, 0, kStatusGammaError},
      {"gamma -1", fn_gamma, {-1}, 0, kStatusGammaError},
      {"gamma 200 overflows", fn_gamma, {200}, 0, kStatusExponentOverflow},
      {"inverse gamma 24", fn_inverse_gamma, {24}, 5, 0},
      {"inverse gamma 0.5", fn_inverse_gamma, {0.5}, 0, kStatusGammaError},
  });
}

}  // namespace
}  // namespace calvox
