#include "functions/function_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "functions/special_math.h"

namespace calvox {
namespace {

constexpr double kPi = Evaluator::kPi;
constexpr int kExact = -1;  // expected value must match bit for bit

struct Outcome {
  double value = 0.0;
  int code = 0;
};

Outcome run(void (*h)(Evaluator&), const std::vector<double>& operands) {
  Evaluator ev;
  for (double x : operands) ev.push(x);
  h(ev);
  Outcome o;
  o.code = ev.error();
  if (o.code == 0) {
    EXPECT_EQ(1, ev.depth());
    o.value = ev.pop();
  }
  return o;
}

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
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.handler, c.operands);
    if (c.code > 0) {
      EXPECT_EQ(c.code, o.code);
      continue;
    }
    ASSERT_EQ(0, o.code);
    if (c.code == kExact)
      EXPECT_EQ(c.expected, o.value);
    else
      EXPECT_TRUE(approx_equal(c.expected, o.value)) << o.value;
  }
}

TEST(FunctionHandlers, ElementaryAndTheirArgumentErrors) {
  const double sym = make_symbol(7);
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
  for (const Pair p : {Pair{"sinh", fn_sinh, fn_asinh, -20, 20},
                       Pair{"cosh", fn_cosh, fn_acosh, 0.01, 20},
                       Pair{"tanh", fn_tanh, fn_atanh, -5, 5}}) {
    for (double x = p.lo; x <= p.hi; x += (p.hi - p.lo) / 37) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(x));
      const Outcome f = run(p.forward, {x});
      ASSERT_EQ(0, f.code);
      const Outcome back = run(p.inverse, {f.value});
      ASSERT_EQ(0, back.code);
      EXPECT_TRUE(approx_equal(x, back.value)) << back.value;
    }
  }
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
  for (const Pair p : {Pair{"asin", fn_asin, fn_sin, -1, 1}, Pair{"acos", fn_acos, fn_cos, -1, 1},
                       Pair{"atan", fn_atan, fn_tan, -50, 50},
                       Pair{"asind", fn_asind, fn_sind, -1, 1},
                       Pair{"acosd", fn_acosd, fn_cosd, -1, 1},
                       Pair{"atand", fn_atand, fn_tand, -50, 50}}) {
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

int run_check(int (*check)(Evaluator&), const std::vector<double>& operands, int* code) {
  Evaluator ev;
  for (double x : operands) ev.push(x);
  const int flag = check(ev);
  *code = ev.error();
  return flag;
}

TEST(FunctionHandlers, AngleChecksAgreeModuloTheirPeriod) {
  struct CheckCase {
    const char* name;
    int (*check)(Evaluator&);
    std::vector<double> operands;  // result, then arguments
    int expected;
  };
  const double a = std::asin(0.5);
  const std::vector<CheckCase> table = {
      {"asin plus a turn", check_asin, {a + 2 * kPi, 0.5}, 1},
      {"asin of a negative plus a turn", check_asin, {-a + 2 * kPi, -0.5}, 1},
      {"asin minus a turn", check_asin, {a - 4 * kPi, 0.5}, 1},
      {"asin a half turn off", check_asin, {a + kPi, 0.5}, 0},
      {"asin out of domain", check_asin, {1, 2}, 0},
      {"asin of a symbol", check_asin, {1, make_symbol(3)}, 0},
      {"asin near zero across the wrap", check_asin, {-1e-9, 1e-9}, 1},
      {"acos plus a turn", check_acos, {std::acos(0.2) + 2 * kPi, 0.2}, 1},
      {"asind plus a turn", check_asind, {30 + 360, 0.5}, 1},
      {"acosd", check_acosd, {60, 0.5}, 1},
      {"atan plus a half turn", check_atan, {std::atan(2.0) + kPi, 2}, 1},
      {"atan a quarter turn off", check_atan, {std::atan(2.0) + kPi / 2, 2}, 0},
      {"atand plus 180", check_atand, {45 + 180, 1}, 1},
      {"atan2 plus a turn", check_atan2, {kPi / 4 + 2 * kPi, 1, 1}, 1},
      {"atan2 other quadrant", check_atan2, {kPi / 4, -1, -1}, 0},
      {"atan2 of the origin agrees", check_atan2, {5, 0, 0}, 1},
      {"atan2d minus a turn", check_atan2d, {135 - 360, 1, -1}, 1},
  };
  for (const CheckCase& c : table) {
    SCOPED_TRACE(c.name);
    int code = 0;
    const int flag = run_check(c.check, c.operands, &code);
    EXPECT_EQ(c.expected, flag);
    if (flag) {
      EXPECT_EQ(0, code);
    }
  }
}

TEST(FunctionHandlers, SpecialFunctionsOnTheStack) {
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
