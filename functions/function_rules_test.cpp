// Built-in functions with value-stack handlers, solved through compiled
// rules and the Direct Solver: forwards, backwards through their inverses,
// fully known through their checks, and their argument errors.

#include <gtest/gtest.h>

#include <cmath>

#include "console/text_buffer.h"
#include "eval/status.h"
#include "functions/function_rule_table.h"

namespace calvox {
namespace {

using namespace calvox::testing;

constexpr double kPi = Evaluator::kPi;

// The fixture is empty; a class per family only gives its cases a suite name of their own, so that
// one family can be selected with a test filter.
class ElementaryRules : public ::testing::TestWithParam<RuleCase> {};
// run_rule_case compiles the rules, sets the inputs, solves, and then compares statuses before
// values. It also expects the value stack to be empty afterwards.
TEST_P(ElementaryRules, Solve) { run_rule_case(GetParam()); }
// A row holds title, rules, inputs, wanted values and rule statuses. A positive status makes
// run_rule_case expect direct_solve to fail; 0 and negative ones do not, so ABS without an inverse
// (-5) leaves x unknown in a run that still succeeds. In the rounding row 3 + 2 + 3 - 2 = 6.
// ROOT(81, c) = 3 gives c = 4 because 3^4 = 81. A root of -1E-9 counts as 0, but -1 is an error.
// Titles become test names through case_name, so within a suite they must still differ once
// punctuation turns into underscores.
INSTANTIATE_TEST_SUITE_P(
    Functions, ElementaryRules,
    ::testing::Values(
        RuleCase{"sqrt forward", {"y = SQRT(x)"}, {{"x", 9}}, {exactly("y", 3)}, {0}},
        RuleCase{"sqrt backward squares", {"y = SQRT(x)"}, {{"y", 9}}, {exactly("x", 81)}, {0}},
        RuleCase{"sqrt of -1", {"y = SQRT(x)"}, {{"x", -1}}, {state("y", kError)}, {11}},
        RuleCase{
            "no square root is negative", {"y = SQRT(x)"}, {{"y", -1}}, {state("x", kError)}, {11}},
        RuleCase{"a root a rounding error below 0",
                 {"y = SQRT(x)"},
                 {{"y", -1e-9}},
                 {approx("x", 0)},
                 {0}},
        RuleCase{"sqrt of a symbol", {"y = SQRT(x)"}, {{"x", 0, "red"}}, {no_value("y")}, {35}},
        RuleCase{"ln of 0", {"y = LN(x)"}, {{"x", 0}}, {}, {25}},
        RuleCase{"ln backward", {"1 = LN(x)"}, {}, {approx("x", Evaluator::kE)}, {0}},
        RuleCase{"exp backward", {"y = EXP(x)"}, {{"y", 1}}, {approx("x", 0)}, {0}},
        RuleCase{"exp backward of 0 is LN's error", {"y = EXP(x)"}, {{"y", 0}}, {}, {25}},
        RuleCase{"exp overflow", {"y = EXP(1000)"}, {}, {}, {4}},
        RuleCase{"log of -5", {"y = LOG(-5)"}, {}, {}, {12}},
        RuleCase{"log backward", {"3 = LOG(x)"}, {}, {approx("x", 1000)}, {0}},
        RuleCase{"mod", {"y = MOD(-7, 3)"}, {}, {exactly("y", -1)}, {0}},
        RuleCase{"mod by 0 is MOD's error", {"y = MOD(7, 0)"}, {}, {}, {20}},
        RuleCase{"step and sign",
                 {"a = STEP(3, 3)", "b = STEP(2, 3)", "c = SGN(-0.5)"},
                 {},
                 {exactly("a", 1), exactly("b", 0), exactly("c", -1)},
                 {0, 0, 0}},
        RuleCase{"rounding family",
                 {"y = ABS(-3) + FLOOR(2.5) + CEILING(2.1) + INT(-2.7)"},
                 {},
                 {exactly("y", 6)},
                 {0}},
        RuleCase{"constants", {"y = E() * PI()"}, {}, {approx("y", Evaluator::kE* kPi)}, {0}},
        RuleCase{"abs has no inverse", {"3 = ABS(x)"}, {}, {no_value("x")}, {-5}},
        RuleCase{"fully known without a check is compared",
                 {"y = SQRT(x)"},
                 {{"x", 16}, {"y", 4.000001}},
                 {},
                 {0}},
        RuleCase{"fully known and wrong", {"y = SQRT(x)"}, {{"x", 16}, {"y", 5}}, {}, {40}},
        RuleCase{"root and its inverses",
                 {"a = ROOT(8, 3)", "ROOT(b, 3) = 2", "ROOT(81, c) = 3"},
                 {},
                 {approx("a", 2), approx("b", 8), approx("c", 4)},
                 {0, 0, 0}}),
    [](const auto& p) { return case_name(p.param.title); });

// Kept apart from the radian family because quarter turns can be hit exactly in degrees, so its
// rows may ask for exact values where radians allow only approximate ones.
class DegreeRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(DegreeRules, Solve) { run_rule_case(GetParam()); }
// The (y, s) = (..., value) rows make the function's result known before its argument, which is
// what brings the check into play. ACOSD(0.5) is 60, so 780 agrees two turns on. ATAND(1) is 45:
// 225 agrees half a turn on, while 135 is a quarter turn off and gives 40. Solving 135 = ATAN2D(3,
// y) yields 3 / tan(135) = -3. At 90 degrees with second argument 0 many x fit, so x stays unknown
// with status 0; with second argument 1 none does, and the status is 18.
INSTANTIATE_TEST_SUITE_P(
    Functions, DegreeRules,
    ::testing::Values(
        RuleCase{"exact quarter turns",
                 {"a = SIND(180)", "b = SIND(270)", "c = COSD(90)", "d = SIND(-180)"},
                 {},
                 {exactly("a", 0), exactly("b", -1), exactly("c", 0), exactly("d", 0)},
                 {0, 0, 0, 0}},
        RuleCase{"tangent at 90 overflows", {"y = TAND(90)"}, {}, {}, {4}},
        RuleCase{"tangent at 270 overflows", {"y = TAND(270)"}, {}, {}, {4}},
        RuleCase{"tangent at -90 overflows", {"y = TAND(-90)"}, {}, {}, {4}},
        RuleCase{"tangent at 45", {"y = TAND(45)"}, {}, {approx("y", 1)}, {0}},
        RuleCase{"sind backward", {"0.5 = SIND(x)"}, {}, {approx("x", 30)}, {0}},
        RuleCase{"cosd backward", {"0.5 = COSD(x)"}, {}, {approx("x", 60)}, {0}},
        RuleCase{"tand backward", {"1 = TAND(x)"}, {}, {approx("x", 45)}, {0}},
        RuleCase{"asind forward and backward",
                 {"a = ASIND(0.5)", "30 = ASIND(b)"},
                 {},
                 {approx("a", 30), approx("b", 0.5)},
                 {0, 0}},
        RuleCase{"asind out of domain", {"y = ASIND(2)"}, {}, {}, {14}},
        RuleCase{"acosd checked modulo a turn",
                 {"(y, s) = (ACOSD(s), 0.5)"},
                 {{"y", 60 + 720}},
                 {},
                 {0}},
        RuleCase{
            "atand checked modulo a half turn", {"(y, s) = (ATAND(s), 1)"}, {{"y", 225}}, {}, {0}},
        RuleCase{"atand off by a quarter turn", {"(y, s) = (ATAND(s), 1)"}, {{"y", 135}}, {}, {40}},
        RuleCase{"atan2d", {"y = ATAN2D(1, 1)"}, {}, {approx("y", 45)}, {0}},
        RuleCase{"atan2d backward for each argument",
                 {"45 = ATAN2D(x, 2)", "135 = ATAN2D(3, y)"},
                 {},
                 {approx("x", 2), approx("y", -3)},
                 {0, 0}},
        RuleCase{"atan2d backward at a quarter turn",
                 {"90 = ATAN2D(x, 0)", "90 = ATAN2D(4, y)"},
                 {},
                 {no_value("x"), exactly("y", 0)},
                 {0, 0}},
        RuleCase{"atan2d backward impossible", {"90 = ATAN2D(x, 1)"}, {}, {}, {18}},
        RuleCase{"atan2d checked", {"(y, s) = (ATAN2D(1, s), -1)"}, {{"y", 135 - 360}}, {}, {0}}),
    [](const auto& p) { return case_name(p.param.title); });

// Covers the same functions in radians, where the period is a multiple of pi and no longer exact
// in a double, so the angles found are compared approximately.
class RadianRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(RadianRules, Solve) { run_rule_case(GetParam()); }
// The same x, asin(0.5) plus a turn, passes in the paired rule and fails with 40 in x = ASIN(0.5):
// there the argument is known first, so the node is evaluated forwards to about 0.5236 and
// compared with 6.8068 as plain numbers. An inverse reports the error of the function it calls,
// hence 14 for 2 = SIN(x), just as for ASIN(2). ATAN2(0, 0) forwards leaves the rule at -5,
// whereas the undetermined backward case ends with 0 and b unknown.
INSTANTIATE_TEST_SUITE_P(
    Functions, RadianRules,
    ::testing::Values(
        RuleCase{"sin backward", {"0.5 = SIN(x)"}, {}, {approx("x", std::asin(0.5))}, {0}},
        RuleCase{"sin backward out of domain is ASIN's error", {"2 = SIN(x)"}, {}, {}, {14}},
        RuleCase{"cos backward out of domain is ACOS's error", {"2 = COS(x)"}, {}, {}, {15}},
        RuleCase{"asin out of domain", {"y = ASIN(2)"}, {}, {}, {14}},
        // A check runs when a node's result is known before its argument: here
        // the complex equation gives the ASIN node its result and its argument
        // in the same pass.
        RuleCase{"asin checked modulo a turn",
                 {"(x, s) = (ASIN(s), 0.5)"},
                 {{"x", std::asin(0.5) + 2 * kPi}},
                 {exactly("s", 0.5)},
                 {0}},
        RuleCase{"asin of a negative checked modulo a turn",
                 {"(x, s) = (ASIN(s), -0.5)"},
                 {{"x", -std::asin(0.5) + 2 * kPi}},
                 {},
                 {0}},
        RuleCase{"asin off by a half turn",
                 {"(x, s) = (ASIN(s), 0.5)"},
                 {{"x", std::asin(0.5) + kPi}},
                 {},
                 {40}},
        RuleCase{"forward then compared without the check",
                 {"x = ASIN(0.5)"},
                 {{"x", std::asin(0.5) + 2 * kPi}},
                 {},
                 {40}},
        RuleCase{"atan checked modulo a half turn",
                 {"(x, s) = (ATAN(s), 1)"},
                 {{"x", kPi / 4 - kPi}},
                 {},
                 {0}},
        RuleCase{"atan2 of the origin leaves the rule unsatisfied",
                 {"y = ATAN2(0, 0)"},
                 {},
                 {no_value("y")},
                 {-5}},
        RuleCase{"atan2 backward to the second argument undetermined",
                 {"y = ATAN2(x, b)"},
                 {{"y", 0}, {"x", 0}},
                 {no_value("b")},
                 {0}},
        RuleCase{"atan2 backward to the second argument impossible",
                 {"y = ATAN2(x, b)"},
                 {{"y", 0}, {"x", 2}},
                 {state("b", kError)},
                 {18}},
        RuleCase{"atan2 backward for each argument",
                 {"PI()/4 = ATAN2(x, 2)", "PI()/4 = ATAN2(3, y)"},
                 {},
                 {approx("x", 2), approx("y", 3)},
                 {0, 0}},
        RuleCase{"atan2 of the origin agrees with any angle",
                 {"(y, s) = (ATAN2(0, s), 0)"},
                 {{"y", 1}},
                 {},
                 {0}},
        RuleCase{"atan2 checked in the wrong quadrant",
                 {"(y, s) = (ATAN2(-1, s), -1)"},
                 {{"y", kPi / 4}},
                 {},
                 {40}}),
    [](const auto& p) { return case_name(p.param.title); });

// Expected values come from the C library, so the forward rows do not depend on the inverse ones
// being right.
class HyperbolicRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(HyperbolicRules, Solve) { run_rule_case(GetParam()); }
// Backwards, COSH returns the non-negative solution: 3 gives about 1.7627, although -1.7627 fits
// as well. COSH is at least 1 and TANH stays strictly between -1 and 1, so 0.5 = COSH(x) and 2 =
// TANH(x) have no solution and carry the statuses of ACOSH (24) and ATANH (17). SINH(1000) is
// about e^1000 / 2 and overflows.
INSTANTIATE_TEST_SUITE_P(
    Functions, HyperbolicRules,
    ::testing::Values(
        RuleCase{
            "forward",
            {"a = SINH(1)", "b = COSH(1)", "c = TANH(1)"},
            {},
            {approx("a", std::sinh(1.0)), approx("b", std::cosh(1.0)), approx("c", std::tanh(1.0))},
            {0, 0, 0}},
        RuleCase{"inverses forward",
                 {"a = ASINH(-2)", "b = ACOSH(3)", "c = ATANH(0.5)"},
                 {},
                 {approx("a", std::asinh(-2.0)), approx("b", std::acosh(3.0)),
                  approx("c", std::atanh(0.5))},
                 {0, 0, 0}},
        RuleCase{"backward",
                 {"2 = SINH(a)", "3 = COSH(b)", "0.5 = TANH(c)"},
                 {},
                 {approx("a", std::asinh(2.0)), approx("b", std::acosh(3.0)),
                  approx("c", std::atanh(0.5))},
                 {0, 0, 0}},
        RuleCase{"acosh below 1", {"y = ACOSH(0.5)"}, {}, {}, {24}},
        RuleCase{"cosh backward below 1 is ACOSH's error", {"0.5 = COSH(x)"}, {}, {}, {24}},
        RuleCase{"atanh at 1", {"y = ATANH(1)"}, {}, {}, {17}},
        RuleCase{"tanh backward at 2 is ATANH's error", {"2 = TANH(x)"}, {}, {}, {17}},
        RuleCase{"sinh overflow", {"y = SINH(1000)"}, {}, {}, {4}}),
    [](const auto& p) { return case_name(p.param.title); });

// These inverses have no simple closed form, so besides the solved values the rows fix where no
// inverse exists.
class SpecialRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(SpecialRules, Solve) { run_rule_case(GetParam()); }
// ERF(10) is 1 to double precision, but the true function only approaches 1, so 1 = ERF(x) is an
// error (28) and not a large x. GAMMA also takes the value 24 near x = 0.04; the backward row
// fixes the answer on the rising branch, at 5. A target of 0.5 lies below the minimum for positive
// x, about 0.8856, and gives 29, the same status as GAMMA(0) and GAMMA(-1).
INSTANTIATE_TEST_SUITE_P(
    Functions, SpecialRules,
    ::testing::Values(
        RuleCase{"erf",
                 {"a = ERF(0)", "b = ERF(10)", "c = ERF(-0.5)"},
                 {},
                 {exactly("a", 0), approx("b", 1), approx("c", std::erf(-0.5))},
                 {0, 0, 0}},
        RuleCase{"erf backward", {"0.5 = ERF(x)"}, {}, {approx("x", 0.4769362762)}, {0}},
        RuleCase{"erf backward of 1", {"1 = ERF(x)"}, {}, {}, {28}},
        RuleCase{"gamma",
                 {"a = GAMMA(5)", "b = GAMMA(0.5)"},
                 {},
                 {approx("a", 24), approx("b", std::sqrt(kPi))},
                 {0, 0}},
        RuleCase{"gamma at 0", {"y = GAMMA(0)"}, {}, {}, {29}},
        RuleCase{"gamma at -1", {"y = GAMMA(-1)"}, {}, {}, {29}},
        RuleCase{"gamma backward", {"24 = GAMMA(x)"}, {}, {approx("x", 5)}, {0}},
        RuleCase{"gamma backward below its minimum", {"0.5 = GAMMA(x)"}, {}, {}, {29}},
        RuleCase{"gamma overflow", {"y = GAMMA(200)"}, {}, {}, {4}}),
    [](const auto& p) { return case_name(p.param.title); });

// Follows an argument error from the handler through the rule's status to the message text.
TEST(FunctionRules, ArgumentErrorIsShownWithTheFunctionName) {
  FunctionWorld w;
  ASSERT_EQ(0, w.rule("y = SQRT(-1)"));
  // The rule's status is read only after this call, since solving is what evaluates SQRT(-1) and
  // records the error.
  EXPECT_FALSE(w.solver.direct_solve());
  TextBuffer text(64);
  // Only the status number is passed on, so the function's name has to follow from the code
  // itself. This works because SQRT has an argument error of its own; a code shared between
  // functions could not name one.
  append_status_text(w.status(0), text);
  EXPECT_EQ("SQRT: Argument error", std::string(text.view()));
}

// Every function with an inverse, solved forwards from x and then backwards
// from the result, must give x back (inside the branch its inverse returns),
// and ERF and GAMMA agree with the C library's erf and tgamma.
TEST(FunctionRules, ForwardThenBackwardSweep) {
  // With reference null the forward result is not judged by itself, only through the round trip.
  struct Sweep {
    const char* function;
    double lo, hi;
    double (*reference)(double);  // null: no independent reference
  };
  // The ranges stay on the branch that the inverse returns: SIN within pi/2 of 0, COS between 0
  // and pi, GAMMA above its minimum near 1.46. They also keep off flat ends where x could not be
  // recovered: at 3.5 ERF is only about 7.4E-7 short of 1. Widening a range past either limit
  // breaks the backward half even when the function is right.
  const Sweep sweeps[] = {
      {"SQRT", 0.01, 1e6, [](double x) { return std::sqrt(x); }},
      {"LN", 1e-3, 1e6, [](double x) { return std::log(x); }},
      {"LOG", 1e-3, 1e6, [](double x) { return std::log10(x); }},
      {"EXP", -50, 50, [](double x) { return std::exp(x); }},
      {"SIN", -1.5, 1.5, [](double x) { return std::sin(x); }},
      {"COS", 0.05, 3.1, [](double x) { return std::cos(x); }},
      {"TAN", -1.5, 1.5, [](double x) { return std::tan(x); }},
      {"ASIN", -1, 1, [](double x) { return std::asin(x); }},
      {"ACOS", -1, 1, [](double x) { return std::acos(x); }},
      {"ATAN", -100, 100, [](double x) { return std::atan(x); }},
      {"SIND", -89, 89, [](double x) { return std::sin(x * kPi / 180); }},
      {"COSD", 1, 179, [](double x) { return std::cos(x * kPi / 180); }},
      {"TAND", -89, 89, [](double x) { return std::tan(x * kPi / 180); }},
      {"ASIND", -1, 1, nullptr},
      {"ACOSD", -1, 1, nullptr},
      {"ATAND", -100, 100, nullptr},
      {"SINH", -20, 20, [](double x) { return std::sinh(x); }},
      {"COSH", 0.01, 20, [](double x) { return std::cosh(x); }},
      {"TANH", -5, 5, [](double x) { return std::tanh(x); }},
      {"ASINH", -1e3, 1e3, [](double x) { return std::asinh(x); }},
      {"ACOSH", 1.01, 1e3, [](double x) { return std::acosh(x); }},
      {"ATANH", -0.99, 0.99, [](double x) { return std::atanh(x); }},
      {"ERF", -3.5, 3.5, [](double x) { return std::erf(x); }},
      {"GAMMA", 1.6, 60, [](double x) { return std::tgamma(x); }},
  };
  // 40 steps give 41 points, both ends included.
  constexpr int kSteps = 40;
  for (const Sweep& s : sweeps) {
    // The same rule text serves both directions; which way it is solved depends only on whether x
    // or y is given.
    const std::string forward = std::string("y = ") + s.function + "(x)";
    for (int k = 0; k <= kSteps; ++k) {
      // Computed from the index and not by repeated addition, so errors do not build up and the
      // last point meets the upper end: for ASIN, -1 + 2 * 40 / 40 is exactly 1 and stays in the
      // domain.
      const double x = s.lo + (s.hi - s.lo) * k / kSteps;
      SCOPED_TRACE(forward + " at x = " + std::to_string(x));
      // A new world for each point, so no value from the point before can make x or y known
      // already.
      FunctionWorld w;
      ASSERT_EQ(0, w.rule(forward));
      w.set("x", x);
      // A failed ASSERT ends the whole sweep, functions not yet reached included; the trace tells
      // which function and x it stopped at.
      ASSERT_TRUE(w.solver.direct_solve());
      ASSERT_EQ(0, w.status(0));
      // Taken from the cell at full precision and handed to the backward solve unrounded, because
      // near flat stretches a few lost digits in y become many in x.
      const double y = w.cell("y").value;
      if (s.reference) {
        EXPECT_TRUE(approx_equal(s.reference(x), y)) << y;
      }

      // The backward solve needs a second world: in the first one x is known, so setting y there
      // would only compare the two sides and never call the inverse.
      FunctionWorld back;
      ASSERT_EQ(0, back.rule(forward));
      back.set("y", y);
      ASSERT_TRUE(back.solver.direct_solve());
      ASSERT_EQ(0, back.status(0));
      // Approximate equality allows for the rounding of two solves, one in each direction.
      EXPECT_TRUE(approx_equal(x, back.cell("x").value)) << back.cell("x").value;
    }
  }
}

}  // namespace
}  // namespace calvox
