// Complex operators, POWER, RCIS and RCISD solved through compiled rules and
// the Direct Solver.

#include "functions/complex_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "functions/function_rule_table.h"

namespace calvox {
namespace {

using namespace calvox::testing;

constexpr double kPi = Evaluator::kPi;

class ComplexRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(ComplexRules, Solve) { run_rule_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Functions, ComplexRules,
    ::testing::Values(
        RuleCase{"sum", {"(a, b) = (1, 2) + (3, 4)"}, {}, {exactly("a", 4), exactly("b", 6)},
                 {0}},
        RuleCase{"sum backward", {"(1, 2) + (x, y) = (4, 6)"}, {},
                 {exactly("x", 3), exactly("y", 4)}, {0}},
        RuleCase{"difference both ways", {"(a, b) = (1, 2) - (3, 5)", "(x, y) - (1, 1) = (2, 3)"},
                 {}, {exactly("a", -2), exactly("b", -3), exactly("x", 3), exactly("y", 4)},
                 {0, 0}},
        RuleCase{"negation both ways", {"(a, b) = -(1, 2)", "-(x, y) = (3, -4)"}, {},
                 {exactly("a", -1), exactly("b", -2), exactly("x", -3), exactly("y", 4)},
                 {0, 0}},
        RuleCase{"product", {"(a, b) = (1, 2) * (3, 4)"}, {}, {exactly("a", -5), exactly("b", 10)},
                 {0}},
        RuleCase{"product backward for either factor",
                 {"(1, 2) * (x, y) = (-5, 10)", "(u, v) * (3, 4) = (-5, 10)"}, {},
                 {approx("x", 3), approx("y", 4), approx("u", 1), approx("v", 2)}, {0, 0}},
        RuleCase{"product checked", {"(1, 2) * (3, 4) = (-5, 11)"}, {}, {}, {40}},
        RuleCase{"quotient", {"(a, b) = (-5, 10) / (1, 2)"}, {}, {approx("a", 3), approx("b", 4)},
                 {0}},
        RuleCase{"quotient backward", {"(x, y) / (1, 1) = (1, 1)", "(6, 8) / (u, v) = (2, 0)"},
                 {}, {approx("x", 0), approx("y", 2), approx("u", 3), approx("v", 4)}, {0, 0}},
        RuleCase{"division by zero", {"(a, b) = (1, 0) / (0, 0)"}, {}, {}, {3}},
        RuleCase{"zero by zero is undetermined", {"(a, b) = (0, 0) / (0, 0)"}, {},
                 {no_value("a"), no_value("b")}, {-5}},
        RuleCase{"symbolic part", {"(a, b) = ('x, 1) * (1, 1)"}, {}, {}, {35}},
        RuleCase{"symbolic part in a sum", {"(a, b) = (1, 1) + (2, 'x)"}, {}, {}, {35}},
        RuleCase{"equation half known stays partly solved", {"(a, b) = (c, d)"},
                 {{"a", 1}, {"c", 1}}, {no_value("b"), no_value("d")}, {-5}},
        RuleCase{"equation completed", {"(a, b) = (c, d)"}, {{"a", 1}, {"c", 1}, {"d", 2}},
                 {exactly("b", 2)}, {0}},
        RuleCase{"equation inconsistent", {"(1, 2) = (1, 3)"}, {}, {}, {40}},
        RuleCase{"equation with a symbol", {"(a, b) = (1, 'x)"}, {}, {}, {35}},
        RuleCase{"relations use the tolerance",
                 {"t = ((1, 2) = (1, 2.0000001))", "u = (2 = 2.0000001)",
                  "v = ((1, 2) <> (1, 3))", "w = ((1, 2) <> (1, 2))"},
                 {}, {exactly("t", 1), exactly("u", 0), exactly("v", 1), exactly("w", 0)},
                 {0, 0, 0, 0}},
        RuleCase{"relation waits", {"t = ((x, 2) = (1, 2))"}, {}, {no_value("t"), no_value("x")},
                 {-5}}),
    [](const auto& info) { return case_name(info.param.title); });

class PowerRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(PowerRules, Solve) { run_rule_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Functions, PowerRules,
    ::testing::Values(
        RuleCase{"square of i", {"(a, b) = POWER((0, 1), 2)"}, {},
                 {exactly("a", -1), exactly("b", 0)}, {0}},
        RuleCase{"inverse of i", {"(a, b) = POWER((0, 1), -1)"}, {},
                 {exactly("a", 0), exactly("b", -1)}, {0}},
        RuleCase{"zeroth power", {"(a, b) = POWER((0, 0), 0)"}, {},
                 {exactly("a", 1), exactly("b", 0)}, {0}},
        RuleCase{"binary exponentiation", {"(a, b) = POWER((1, 1), 10)", "(c, d) = POWER((2, 0), 10)"},
                 {}, {exactly("a", 0), exactly("b", 32), exactly("c", 1024), exactly("d", 0)},
                 {0, 0}},
        RuleCase{"nearly integral exponent", {"(a, b) = POWER((0, 1), 2.0000000001)"}, {},
                 {exactly("a", -1)}, {0}},
        RuleCase{"fractional exponent", {"(a, b) = POWER((0, 1), 2.5)"}, {}, {}, {26}},
        RuleCase{"exponent too large", {"(a, b) = POWER((0, 1), 40000)"}, {}, {}, {26}},
        RuleCase{"zero to a negative power", {"(a, b) = POWER((0, 0), -1)"}, {}, {}, {7}},
        RuleCase{"overflow", {"(a, b) = POWER((1e200, 0), 2)"}, {}, {}, {4}},
        RuleCase{"checked", {"(-1, 0) = POWER((0, 1), 2)"}, {}, {}, {0}},
        RuleCase{"never backward", {"(-1, 0) = POWER((x, y), 2)"}, {},
                 {no_value("x"), no_value("y")}, {-5}},
        RuleCase{"symbolic base", {"(a, b) = POWER(('z, 1), 2)"}, {}, {}, {35}}),
    [](const auto& info) { return case_name(info.param.title); });

class PolarRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(PolarRules, Solve) { run_rule_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Functions, PolarRules,
    ::testing::Values(
        RuleCase{"rcis forward", {"(a, b) = RCIS(2, PI()/2)"}, {}, {approx("a", 0), approx("b", 2)},
                 {0}},
        RuleCase{"rcisd forward is exact", {"(a, b) = RCISD(2, 90)"}, {},
                 {exactly("a", 0), exactly("b", 2)}, {0}},
        RuleCase{"rcis backward", {"(0, 2) = RCIS(m, t)"}, {},
                 {approx("m", 2), approx("t", kPi / 2)}, {0}},
        RuleCase{"rcisd backward", {"(1, 1) = RCISD(m, t)"}, {},
                 {approx("m", std::sqrt(2.0)), approx("t", 45)}, {0}},
        RuleCase{"rcis of the origin leaves the angle", {"(0, 0) = RCIS(m, t)"}, {},
                 {exactly("m", 0), no_value("t")}, {0}},
        RuleCase{"rcis checked against both sides", {"(0, 2) = RCIS(2, t)", "t = PI()/2"}, {},
                 {approx("t", kPi / 2)}, {0, 0}},
        RuleCase{"rcis inconsistent", {"(a, b) = RCIS(2, 0)"}, {{"a", 1}, {"b", 0}}, {}, {40}},
        RuleCase{"rcis of a symbol", {"(a, b) = RCIS('m, 1)"}, {}, {}, {35}}),
    [](const auto& info) { return case_name(info.param.title); });

}  // namespace
}  // namespace calvox
