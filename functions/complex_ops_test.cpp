// Complex operators, POWER, RCIS and RCISD solved through compiled rules and
// the Direct Solver.

#include "functions/complex_ops.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "functions/function_rule_table.h"
#include "functions/ulp_test_support.h"

namespace calvox {
namespace {

using namespace calvox::testing;

// Taken from the evaluator, so the expected angles and the code under test share one constant.
constexpr double kPi = Evaluator::kPi;

// A RuleCase holds a title, the rule texts, the input values, the expected variables and one
// status for each rule. The statuses used are 0 for solved, -5 for still waiting, 3 for division
// by zero, 4 for overflow, 35 for a symbolic part and 40 for a contradiction.
class ComplexRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(ComplexRules, Solve) { run_rule_case(GetParam()); }
// The product (1, 2) * (3, 4) is (3 - 8, 6 + 4) = (-5, 10), so a demanded 11 gives 40. Dividing
// (1, 1) by (1E-200, 1E-200) works only because the divisor is scaled first: its squared modulus,
// 2E-400, would be 0. For 0 / 0 the division node counts as satisfied but stores nothing, so the
// equation with (a, b) is left waiting. Complex "=" accepts 2.0000001 for 2 through approx_equal,
// while the real "=" beside it does not. Titles become test names, so they must stay distinct
// within a suite.
INSTANTIATE_TEST_SUITE_P(
    Functions, ComplexRules,
    ::testing::Values(
        RuleCase{"sum", {"(a, b) = (1, 2) + (3, 4)"}, {}, {exactly("a", 4), exactly("b", 6)}, {0}},
        RuleCase{"sum backward",
                 {"(1, 2) + (x, y) = (4, 6)"},
                 {},
                 {exactly("x", 3), exactly("y", 4)},
                 {0}},
        RuleCase{"difference both ways",
                 {"(a, b) = (1, 2) - (3, 5)", "(x, y) - (1, 1) = (2, 3)"},
                 {},
                 {exactly("a", -2), exactly("b", -3), exactly("x", 3), exactly("y", 4)},
                 {0, 0}},
        RuleCase{"negation both ways",
                 {"(a, b) = -(1, 2)", "-(x, y) = (3, -4)"},
                 {},
                 {exactly("a", -1), exactly("b", -2), exactly("x", -3), exactly("y", 4)},
                 {0, 0}},
        RuleCase{
            "product", {"(a, b) = (1, 2) * (3, 4)"}, {}, {exactly("a", -5), exactly("b", 10)}, {0}},
        RuleCase{"product backward for either factor",
                 {"(1, 2) * (x, y) = (-5, 10)", "(u, v) * (3, 4) = (-5, 10)"},
                 {},
                 {approx("x", 3), approx("y", 4), approx("u", 1), approx("v", 2)},
                 {0, 0}},
        RuleCase{"product checked", {"(1, 2) * (3, 4) = (-5, 11)"}, {}, {}, {40}},
        RuleCase{
            "quotient", {"(a, b) = (-5, 10) / (1, 2)"}, {}, {approx("a", 3), approx("b", 4)}, {0}},
        RuleCase{"quotient backward",
                 {"(x, y) / (1, 1) = (1, 1)", "(6, 8) / (u, v) = (2, 0)"},
                 {},
                 {approx("x", 0), approx("y", 2), approx("u", 3), approx("v", 4)},
                 {0, 0}},
        RuleCase{"division by zero", {"(a, b) = (1, 0) / (0, 0)"}, {}, {}, {3}},
        // |divisor|^2 underflows to 0 and overflows, the quotients do not.
        RuleCase{"quotient by a tiny divisor",
                 {"(a, b) = (1, 1) / (1E-200, 1E-200)"},
                 {},
                 {approx("a", 1e200), exactly("b", 0)},
                 {0}},
        RuleCase{"quotient by a huge divisor",
                 {"(a, b) = (1, 1) / (1E200, 1E200)"},
                 {},
                 {exactly("b", 0)},
                 {0}},
        RuleCase{
            "quotient that overflows", {"(a, b) = (1E300, 1E300) / (1E-10, 1E-10)"}, {}, {}, {4}},
        RuleCase{"product backward by a tiny factor",
                 {"(1E-200, 1E-200) * (x, y) = (1, 1)"},
                 {},
                 {approx("x", 1e200), exactly("y", 0)},
                 {0}},
        RuleCase{"zero by zero is undetermined",
                 {"(a, b) = (0, 0) / (0, 0)"},
                 {},
                 {no_value("a"), no_value("b")},
                 {-5}},
        RuleCase{"symbolic part", {"(a, b) = ('x, 1) * (1, 1)"}, {}, {}, {35}},
        RuleCase{"symbolic part in a sum", {"(a, b) = (1, 1) + (2, 'x)"}, {}, {}, {35}},
        RuleCase{"equation half known stays partly solved",
                 {"(a, b) = (c, d)"},
                 {{"a", 1}, {"c", 1}},
                 {no_value("b"), no_value("d")},
                 {-5}},
        RuleCase{"equation completed",
                 {"(a, b) = (c, d)"},
                 {{"a", 1}, {"c", 1}, {"d", 2}},
                 {exactly("b", 2)},
                 {0}},
        RuleCase{"equation inconsistent", {"(1, 2) = (1, 3)"}, {}, {}, {40}},
        RuleCase{"equation with a symbol", {"(a, b) = (1, 'x)"}, {}, {}, {35}},
        RuleCase{"relations use the tolerance",
                 {"t = ((1, 2) = (1, 2.0000001))", "u = (2 = 2.0000001)", "v = ((1, 2) <> (1, 3))",
                  "w = ((1, 2) <> (1, 2))"},
                 {},
                 {exactly("t", 1), exactly("u", 0), exactly("v", 1), exactly("w", 0)},
                 {0, 0, 0, 0}},
        RuleCase{
            "relation waits", {"t = ((x, 2) = (1, 2))"}, {}, {no_value("t"), no_value("x")}, {-5}}),
    [](const auto& p) { return case_name(p.param.title); });

// POWER runs forwards only: an unknown base leaves the rule at -5 even when the result is known.
// Status 26 marks an exponent that is not a real integer of at most 32767 in magnitude, and 7
// marks zero raised to a negative power.
class PowerRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(PowerRules, Solve) { run_rule_case(GetParam()); }
// For (1, 1) to the 10th, binary 1010, the loop multiplies the square (0, 2) by the eighth power
// (16, 0) and gets (0, 32) exactly. Negative exponents take one of two routes. (0, 1) to the -1
// inverts the finished power. (1E-200, 0) to the -2 cannot, as its square underflows to 0, so the
// base is inverted first and squaring 1E200 reports the overflow. With (1E200, 1E200) the same
// detour underflows to 0, which counts as solved.
INSTANTIATE_TEST_SUITE_P(
    Functions, PowerRules,
    ::testing::Values(
        RuleCase{"square of i",
                 {"(a, b) = POWER((0, 1), 2)"},
                 {},
                 {exactly("a", -1), exactly("b", 0)},
                 {0}},
        RuleCase{"inverse of i",
                 {"(a, b) = POWER((0, 1), -1)"},
                 {},
                 {exactly("a", 0), exactly("b", -1)},
                 {0}},
        RuleCase{"zeroth power",
                 {"(a, b) = POWER((0, 0), 0)"},
                 {},
                 {exactly("a", 1), exactly("b", 0)},
                 {0}},
        RuleCase{"binary exponentiation",
                 {"(a, b) = POWER((1, 1), 10)", "(c, d) = POWER((2, 0), 10)"},
                 {},
                 {exactly("a", 0), exactly("b", 32), exactly("c", 1024), exactly("d", 0)},
                 {0, 0}},
        RuleCase{"nearly integral exponent",
                 {"(a, b) = POWER((0, 1), 2.0000000001)"},
                 {},
                 {exactly("a", -1)},
                 {0}},
        RuleCase{"fractional exponent", {"(a, b) = POWER((0, 1), 2.5)"}, {}, {}, {26}},
        RuleCase{"exponent too large", {"(a, b) = POWER((0, 1), 40000)"}, {}, {}, {26}},
        RuleCase{"zero to a negative power", {"(a, b) = POWER((0, 0), -1)"}, {}, {}, {7}},
        RuleCase{"overflow", {"(a, b) = POWER((1e200, 0), 2)"}, {}, {}, {4}},
        // z^2 underflows to 0 (or overflows) although 1 / z^2 overflows (or
        // underflows to 0).
        RuleCase{"tiny base to a negative power overflows",
                 {"(a, b) = POWER((1E-200, 0), -2)"},
                 {},
                 {},
                 {4}},
        RuleCase{"huge base to a negative power",
                 {"(a, b) = POWER((1E200, 0), -1)"},
                 {},
                 {exactly("b", 0)},
                 {0}},
        RuleCase{"huge base to a negative power underflows",
                 {"(a, b) = POWER((1E200, 1E200), -2)"},
                 {},
                 {exactly("a", 0), exactly("b", 0)},
                 {0}},
        RuleCase{"checked", {"(-1, 0) = POWER((0, 1), 2)"}, {}, {}, {0}},
        RuleCase{"never backward",
                 {"(-1, 0) = POWER((x, y), 2)"},
                 {},
                 {no_value("x"), no_value("y")},
                 {-5}},
        RuleCase{"symbolic base", {"(a, b) = POWER(('z, 1), 2)"}, {}, {}, {35}}),
    [](const auto& p) { return case_name(p.param.title); });

// RCIS and RCISD run forwards when modulus and angle are known, otherwise backwards when both
// parts are known; known targets are checked, not overwritten.
class PolarRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(PolarRules, Solve) { run_rule_case(GetParam()); }
// RCISD is expected to be exact at 90 degrees, while RCIS gets a rounded PI()/2 and is compared
// approximately. At the origin the modulus is 0 and the angle stays open, yet the rule counts as
// solved. The modulus of (1E308, 1E308) is about 1.41E308 and still fits; that of (1.5E308,
// 1.5E308) is about 2.12E308, beyond the largest double, hence status 4. The angle 1E22 is exactly
// representable and leaves 280 modulo 360, so the expected parts are 2 cos 280 and 2 sin 280 in
// degrees.
INSTANTIATE_TEST_SUITE_P(
    Functions, PolarRules,
    ::testing::Values(
        RuleCase{"rcis forward",
                 {"(a, b) = RCIS(2, PI()/2)"},
                 {},
                 {approx("a", 0), approx("b", 2)},
                 {0}},
        RuleCase{"rcisd forward is exact",
                 {"(a, b) = RCISD(2, 90)"},
                 {},
                 {exactly("a", 0), exactly("b", 2)},
                 {0}},
        RuleCase{"rcis backward",
                 {"(0, 2) = RCIS(m, t)"},
                 {},
                 {approx("m", 2), approx("t", kPi / 2)},
                 {0}},
        RuleCase{"rcisd backward",
                 {"(1, 1) = RCISD(m, t)"},
                 {},
                 {approx("m", std::sqrt(2.0)), approx("t", 45)},
                 {0}},
        RuleCase{"rcis of the origin leaves the angle",
                 {"(0, 0) = RCIS(m, t)"},
                 {},
                 {exactly("m", 0), no_value("t")},
                 {0}},
        RuleCase{"rcis checked against both sides",
                 {"(0, 2) = RCIS(2, t)", "t = PI()/2"},
                 {},
                 {approx("t", kPi / 2)},
                 {0, 0}},
        RuleCase{"rcis inconsistent", {"(a, b) = RCIS(2, 0)"}, {{"a", 1}, {"b", 0}}, {}, {40}},
        RuleCase{"rcis of a symbol", {"(a, b) = RCIS('m, 1)"}, {}, {}, {35}},
        RuleCase{"rcis backward from a huge point",
                 {"(1E308, 1E308) = RCIS(m, t)"},
                 {},
                 {approx("m", 1.4142135623730951e308), approx("t", kPi / 4)},
                 {0}},
        RuleCase{"rcisd backward from beyond the largest modulus",
                 {"(1.5E308, 1.5E308) = RCISD(m, t)"},
                 {},
                 {},
                 {4}},
        RuleCase{"rcisd of a huge angle",
                 {"(a, b) = RCISD(2, 1E22)"},
                 {},
                 {approx("a", 2 * 0.17364817766693035), approx("b", 2 * -0.984807753012208)},
                 {0}}),
    [](const auto& p) { return case_name(p.param.title); });

// ---- Accuracy against a long double reference --------------------------------

using calvox::testing::complex_ulp_error;
using calvox::testing::long_double_is_wider;
using calvox::testing::ulp_error;

// Allowance for the several roundings in a quotient or a power, in units in the last place.
constexpr double kFewUlps = 4.0;

// Points of modulus 10^k for k from -300 to 300, at a few angles.
std::vector<std::pair<double, double>> points() {
  std::vector<std::pair<double, double>> ps;
  // Steps of 23 give 27 exponents, the last being 298; with five angles each that makes 135
  // points. No point is the origin, so they can all serve as divisors.
  for (int k = -300; k <= 300; k += 23) {
    const double r = std::pow(10.0, k);
    // Angle 0 gives an imaginary part of exactly 0, while kPi / 2 leaves a tiny non-zero real
    // part, so very unequal parts are covered too.
    for (double angle : {0.0, 0.3, 2.0, -1.2, kPi / 2})
      ps.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  return ps;
}

std::string number_text(double x) {
  char text[32];
  // Seventeen significant digits identify a double uniquely, so a reported case can be reproduced
  // exactly. The longest such text has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::string pair_text(double re, double im) {
  return "(" + number_text(re) + ", " + number_text(im) + ")";
}

// Collects the cases of a sweep that miss their reference, to report how
// many and the first few.
class Sweep {
 public:
  // Solves `rule` with the named inputs and compares (a, b) with the
  // reference: a result beyond the largest double must be an overflow, one
  // in the range of normal doubles within a few units in the last place
  // (below, where digits are lost anyway, anything goes).
  void check(const std::string& what, const char* rule,
             const std::vector<std::pair<const char*, double>>& inputs, long double re,
             long double im) {
    // A new world for each case keeps values solved in one case from becoming inputs of the next.
    FunctionWorld w;
    // A failed ASSERT leaves only this call of check(); the caller's loop goes on with the next
    // case.
    ASSERT_EQ(0, w.rule(rule));
    // Inputs go in as doubles, not as digits in the rule text, so parsing cannot add an error of
    // its own.
    for (const auto& [name, value] : inputs) w.set(name, value);
    w.solver.direct_solve();
    const int status = w.status(0);
    const double a = w.cell("a").value, b = w.cell("b").value;
    // The size of the reference alone picks the branch below, so a wrong result cannot choose a
    // milder test for itself.
    const long double modulus = std::hypot(re, im);
    ++cases_;
    if (modulus > DBL_MAX) {
      if (status != kStatusExponentOverflow)
        miss(what + ": status " + std::to_string(status) + ", not an overflow");
    } else if (modulus >= DBL_MIN * 0x1p53) {
      // The lower limit, DBL_MIN times 2^53, is about 2E-292. Smaller references, including those
      // that underflow to 0, are counted but put no demand on status or value.
      if (status != 0)
        miss(what + ": status " + std::to_string(status));
      else if (complex_ulp_error(a, b, re, im) > kFewUlps)
        miss(what + " gives " + pair_text(a, b) + ", " +
             number_text(complex_ulp_error(a, b, re, im)) + " units off");
    }
  }
  // Must be called once after the loops, since the misses recorded by check() fail nothing by
  // themselves.
  void expect_all_met() const {
    std::string first;
    // Five examples at most, because a systematic error could miss in thousands of cases.
    for (std::size_t i = 0; i < misses_.size() && i < 5; ++i) first += "\n  " + misses_[i];
    EXPECT_TRUE(misses_.empty()) << misses_.size() << " of " << cases_ << " cases miss:" << first;
  }

 private:
  void miss(std::string text) { misses_.push_back(std::move(text)); }
  std::vector<std::string> misses_;
  int cases_ = 0;
};

TEST(ComplexAccuracy, QuotientsOverTheRangeOfDoubles) {
  // The reference needs more range and precision than double: the squared modulus of a point near
  // 1E298 is about 1E596, which a double cannot hold.
  if (!long_double_is_wider()) GTEST_SKIP() << "long double is no wider than double";
  Sweep sweep;
  for (const auto& [p, q] : points()) {
    // Every point is divided by every point, 135 * 135 = 18225 cases, so quotients run from about
    // 1E-598 to 1E598 and reach the overflow, normal and tiny branches of check().
    for (const auto& [r, s] : points()) {
      const long double pl = p, ql = q, rl = r, sl = s;
      // The plain textbook formula is enough here, as the wider exponent range makes scaling
      // unnecessary; the result is thus independent of the scaling under test.
      const long double d = rl * rl + sl * sl;
      sweep.check(pair_text(p, q) + " / " + pair_text(r, s), "(a, b) = (p, q) / (r, s)",
                  {{"p", p}, {"q", q}, {"r", r}, {"s", s}}, (pl * rl + ql * sl) / d,
                  (ql * rl - pl * sl) / d);
    }
  }
  sweep.expect_all_met();
}

TEST(ComplexAccuracy, PowersOverTheRangeOfDoubles) {
  if (!long_double_is_wider()) GTEST_SKIP() << "long double is no wider than double";
  Sweep sweep;
  for (const auto& [x, y] : points()) {
    // Both signs are needed to reach the direct power and the reciprocal routes. The third power
    // of 1E-300 underflows, while its -3rd power, 1E900, must be reported as an overflow.
    for (int n : {-3, -2, -1, 1, 2, 3}) {
      // The reference uses the polar form, modulus to the n and n times the angle, so it shares no
      // steps with the repeated multiplication it judges.
      const long double modulus = std::pow(std::hypot(static_cast<long double>(x), y), n);
      const long double angle = n * std::atan2(static_cast<long double>(y), x);
      sweep.check("POWER(" + pair_text(x, y) + ", " + std::to_string(n) + ")",
                  "(a, b) = POWER((x, y), n)", {{"x", x}, {"y", y}, {"n", n}},
                  modulus * std::cos(angle), modulus * std::sin(angle));
    }
  }
  sweep.expect_all_met();
}

TEST(ComplexAccuracy, PolarModulusOverTheRangeOfDoubles) {
  if (!long_double_is_wider()) GTEST_SKIP() << "long double is no wider than double";
  for (const auto& [x, y] : points()) {
    FunctionWorld w;
    // With the pair known and m and t unknown, RCIS must run backwards; only m is compared with a
    // reference here.
    ASSERT_EQ(0, w.rule("(x, y) = RCIS(m, t)"));
    w.set("x", x);
    w.set("y", y);
    w.solver.direct_solve();
    const long double modulus = std::hypot(static_cast<long double>(x), y);
    // Below the normal range a double has fewer digits, so the bound would not be fair. The
    // present points start near 1E-300 and stay above it.
    if (modulus < DBL_MIN) continue;
    // Unlike the sweeps, a wrong status ends the whole test at once, before a missing m could be
    // compared.
    ASSERT_EQ(0, w.status(0)) << pair_text(x, y);
    // The bound is tighter than kFewUlps because a modulus takes only two squares, a sum and a
    // square root, with exact scaling around them.
    EXPECT_LE(ulp_error(w.cell("m").value, modulus), 2.0) << pair_text(x, y);
  }
}

}  // namespace
}  // namespace calvox
