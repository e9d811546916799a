// Node-level functions solved through compiled rules and the Direct Solver.

#include "functions/node_functions.h"

#include <gtest/gtest.h>

#include "functions/function_rule_table.h"

namespace calvox {
namespace {

using namespace calvox::testing;

// The fixture is empty and only gives the suite its name. A row holds a title, the rules, the
// variables set beforehand, the cells expected afterwards and one status per rule, in rule order;
// -5 is expected where a rule has to wait.
class ListRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(ListRules, Solve) { run_rule_case(GetParam()); }
// Each way out of list_finish has a row: stored, agreeing, inconsistent (40), symbolic (35) and
// failed. 1e308 + 1e308 exceeds the largest double, about 1.8e308, so that sum fails and marks y.
// NPV(0.1, -100, 110) is compared approximately because 110 / 1.1 - 100 need not come out as
// exactly 0. In MEMBER, 2.0000001 counts as equal to 2, and a symbol beside a number is a
// mismatch, not an error.
INSTANTIATE_TEST_SUITE_P(
    Functions, ListRules,
    ::testing::Values(
        RuleCase{"min and max",
                 {"a = MAX(3, 7, 5)", "b = MIN(3, 7, 5)", "c = MIN(-2)"},
                 {},
                 {exactly("a", 7), exactly("b", 3), exactly("c", -2)},
                 {0, 0, 0}},
        RuleCase{"waits for every argument", {"y = MIN(x, 3)"}, {}, {no_value("y")}, {-5}},
        // The complex pair hands the MAX node its result and its argument
        // in one pass, so the list finish compares them.
        RuleCase{"known result that differs", {"(y, s) = (MAX(s, 3), 5)"}, {{"y", 6}}, {}, {40}},
        RuleCase{"known result that agrees", {"(y, s) = (MAX(s, 3), 5)"}, {{"y", 5}}, {}, {0}},
        RuleCase{"sum", {"y = SUM(1, 2, 3.5)"}, {}, {exactly("y", 6.5)}, {0}},
        RuleCase{"sum of a symbol", {"y = SUM('a, 2)"}, {}, {no_value("y")}, {35}},
        RuleCase{"max of a symbol", {"y = MAX(1, 'a)"}, {}, {}, {35}},
        RuleCase{"sum overflow", {"y = SUM(1e308, 1e308)"}, {}, {state("y", kError)}, {4}},
        RuleCase{"member",
                 {"a = MEMBER('a, 'b, 'a)", "b = MEMBER(2, 1.0000001, 3)",
                  "c = MEMBER(2, 2.0000001)", "d = MEMBER(2, 'b)"},
                 {},
                 {exactly("a", 1), exactly("b", 0), exactly("c", 1), exactly("d", 0)},
                 {0, 0, 0, 0}},
        RuleCase{"poly",
                 {"y = POLY(2, 1, 0, 3)", "z = POLY(5, 4)"},
                 {},
                 {exactly("y", 7), exactly("z", 4)},
                 {0, 0}},
        RuleCase{"poly of a symbolic x", {"y = POLY('x, 1, 2)"}, {}, {}, {35}},
        RuleCase{"poly of a symbolic coefficient", {"y = POLY(2, 1, 'c)"}, {}, {}, {35}},
        RuleCase{"npv",
                 {"y = NPV(0.1, -100, 110)", "z = NPV(1, 1, 2, 4)"},
                 {},
                 {approx("y", 0), exactly("z", 3)},
                 {0, 0}},
        RuleCase{"npv at a rate of -1", {"y = NPV(-1, 5)"}, {}, {state("y", kError)}, {3}},
        RuleCase{"npv of a symbolic rate", {"y = NPV('r, 5)"}, {}, {}, {35}}),
    [](const auto& p) { return case_name(p.param.title); });

// Covers inference in both directions: from arguments to result, and from a known result back to
// the unknown arguments.
class LogicalRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(LogicalRules, Solve) { run_rule_case(GetParam()); }
// The rows follow the branches of and_or, then IMPLY, EQV and NOT. For AND = 1 or OR = 0 all
// unknowns are set at once; for AND = 0 or OR = 1 a single unknown is set only if nothing else
// could decide. Status 34 comes from boolean_test, which runs first: OR('t, 1) is rejected
// although its 1 would decide. "Imply leaves a known x as it was" guards the second flip: x is 0
// during the OR and must be 1 again afterwards.
INSTANTIATE_TEST_SUITE_P(
    Functions, LogicalRules,
    ::testing::Values(
        RuleCase{"and false decides its unknown", {"AND(x, 1) = 0"}, {}, {exactly("x", 0)}, {0}},
        RuleCase{"and false with two unknowns",
                 {"AND(x, y) = 0"},
                 {},
                 {no_value("x"), no_value("y")},
                 {-5}},
        RuleCase{"and true sets every unknown",
                 {"AND(x, y, 1) = 1"},
                 {},
                 {exactly("x", 1), exactly("y", 1)},
                 {0}},
        RuleCase{"or true decides its unknown", {"OR(x, 0) = 1"}, {}, {exactly("x", 1)}, {0}},
        RuleCase{"or false sets every unknown",
                 {"OR(x, y) = 0"},
                 {},
                 {exactly("x", 0), exactly("y", 0)},
                 {0}},
        RuleCase{"and true contradicted", {"AND(1, 1) = 0"}, {}, {}, {40}},
        RuleCase{"or false contradicted", {"OR(x, 1) = 0"}, {}, {}, {40}},
        RuleCase{"and false with a known deciding argument",
                 {"AND(x, 0) = 0"},
                 {},
                 {no_value("x")},
                 {0}},
        RuleCase{"forward",
                 {"a = AND(1, 0)", "b = OR(0, 1)", "c = AND(1, 1)", "d = OR(0, 0)"},
                 {},
                 {exactly("a", 0), exactly("b", 1), exactly("c", 1), exactly("d", 0)},
                 {0, 0, 0, 0}},
        RuleCase{"forward waits for an unknown", {"a = AND(x, 1)"}, {}, {no_value("a")}, {-5}},
        RuleCase{"a deciding argument is enough",
                 {"a = AND(x, 0)", "b = OR(1, y)"},
                 {},
                 {exactly("a", 0), exactly("b", 1)},
                 {0, 0}},
        RuleCase{"without arguments",
                 {"a = AND()", "b = OR()"},
                 {},
                 {exactly("a", 1), exactly("b", 0)},
                 {0, 0}},
        RuleCase{"non-Boolean argument", {"y = AND(2, 1)"}, {}, {}, {34}},
        RuleCase{"non-Boolean result", {"OR(x, y) = 0.5"}, {}, {}, {34}},
        RuleCase{"symbolic argument", {"y = OR('t, 1)"}, {}, {}, {34}},
        RuleCase{"imply false decides", {"IMPLY(x, 0) = 1"}, {}, {exactly("x", 0)}, {0}},
        RuleCase{"imply forward",
                 {"a = IMPLY(1, 0)", "b = IMPLY(0, 0)", "c = IMPLY(1, 1)"},
                 {},
                 {exactly("a", 0), exactly("b", 1), exactly("c", 1)},
                 {0, 0, 0}},
        RuleCase{"imply leaves a known x as it was",
                 {"IMPLY(x, y) = 0"},
                 {{"x", 1}},
                 {exactly("x", 1), exactly("y", 0)},
                 {0}},
        RuleCase{"imply of a variable with itself is true",
                 {"a = IMPLY(y, y)"},
                 {},
                 {no_value("y"), exactly("a", 1)},
                 {0}},
        RuleCase{"imply of a variable with itself is never false",
                 {"IMPLY(x, x) = 0"},
                 {},
                 {no_value("x")},
                 {40}},
        RuleCase{"eqv backward",
                 {"EQV(x, 1) = 0", "EQV(1, y) = 1"},
                 {},
                 {exactly("x", 0), exactly("y", 1)},
                 {0, 0}},
        RuleCase{"not both ways",
                 {"a = NOT(1)", "NOT(x) = 1"},
                 {},
                 {exactly("a", 0), exactly("x", 0)},
                 {0, 0}},
        RuleCase{"not of a non-Boolean", {"y = NOT(0.5)"}, {}, {}, {34}},
        RuleCase{"eqv of a non-Boolean", {"y = EQV(x, 3)"}, {}, {}, {34}},
        RuleCase{"relations feed logical functions",
                 {"y = AND(2 > 1, 3 = 3)"},
                 {},
                 {exactly("y", 1)},
                 {0}}),
    [](const auto& p) { return case_name(p.param.title); });

// These results depend on when a rule is reached as well as on its arguments, since a variable's
// state changes during the solve.
class StatusTestRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(StatusTestRules, Solve) { run_rule_case(GetParam()); }
// A quoted 'x is only a name, so a rule such as x = x makes the variable itself appear in the
// model. In "given output" x = 3 comes first, and x is computed rather than given when GIVEN looks
// at it. In "several names must all pass" x is an input but y is computed from x = y, so the last
// argument, 20, is chosen. "Evaluated waits for the computation" needs a second look at its first
// rule, after x has become 2.
INSTANTIATE_TEST_SUITE_P(
    Functions, StatusTestRules,
    ::testing::Values(
        RuleCase{"given input", {"g = GIVEN('x)", "x = x"}, {{"x", 4}}, {exactly("g", 1)}, {0, 0}},
        RuleCase{"given output", {"x = 3", "g = GIVEN('x)"}, {}, {exactly("g", 0)}, {0, 0}},
        RuleCase{"given guess",
                 {"g = GIVEN('x)", "x = x"},
                 {{"x", 4, nullptr, kGuess}},
                 {exactly("g", 1)},
                 {0, 0}},
        RuleCase{"given without a variable", {"g = GIVEN('nobody)"}, {}, {exactly("g", 0)}, {0}},
        RuleCase{"given with two arguments", {"g = GIVEN('x, 'y)"}, {}, {}, {27}},
        RuleCase{"given a number", {"g = GIVEN(3)"}, {}, {}, {27}},
        RuleCase{"given selects the next-to-last",
                 {"g = GIVEN('x, 10, 20)", "x = x"},
                 {{"x", 1}},
                 {exactly("g", 10)},
                 {0, 0}},
        RuleCase{"not given selects the last",
                 {"g = GIVEN('x, 10, 20)", "x = y"},
                 {},
                 {exactly("g", 20)},
                 {0, -5}},
        RuleCase{"several names must all pass",
                 {"g = GIVEN('x, 'y, 10, 20)", "x = y"},
                 {{"x", 1}},
                 {exactly("g", 20)},
                 {0, 0}},
        RuleCase{"evaluated waits for the computation",
                 {"e = EVLTD('x)", "x = y + 1"},
                 {{"y", 1}},
                 {exactly("e", 1)},
                 {0, 0}},
        RuleCase{"evaluated stays unsolved",
                 {"e = EVLTD('x)", "x = y + 1"},
                 {},
                 {no_value("e")},
                 {-5, -5}},
        RuleCase{"evaluated is false for an input",
                 {"e = EVLTD('x, 1, 0)", "x = x"},
                 {{"x", 2}},
                 {exactly("e", 0)},
                 {0, 0}},
        RuleCase{"known input and known output",
                 {"a = KNOWN('x)", "b = KNOWN('y)", "y = 2"},
                 {{"x", 2}},
                 {exactly("a", 1), exactly("b", 1)},
                 {0, 0, 0}},
        RuleCase{"known waits", {"a = KNOWN('x)", "x = y"}, {}, {no_value("a")}, {-5, -5}},
        RuleCase{"evaluated a number", {"e = EVLTD(2)"}, {}, {}, {31}},
        RuleCase{"known with two arguments", {"k = KNOWN('x, 'y)"}, {}, {}, {30}}),
    [](const auto& p) { return case_name(p.param.title); });

// Here the statuses tell apart errors that come from different steps of a solver, so a changed
// order of checks can show up as another code.
class OtherNodeRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(OtherNodeRules, Solve) { run_rule_case(GetParam()); }
// In the DIVIDE rows quotient and remainder must rebuild the dividend: -3 * 5 + -2 = -17. "Divide
// checked" has the right quotient, so its 40 comes from the remainder, 2 against 1. The ROUND rows
// fix ties to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. In "value reads the
// named variable" n holds the symbol x, so VALUE(n) finds x = 4. An unlisted SYS_INFO role gives
// the symbol Unknown with status 0, not an error.
INSTANTIATE_TEST_SUITE_P(
    Functions, OtherNodeRules,
    ::testing::Values(
        RuleCase{"divide", {"(q, r) = DIVIDE(17, 5)"}, {}, {exactly("q", 3), exactly("r", 2)}, {0}},
        RuleCase{"divide of negatives truncates",
                 {"(q, r) = DIVIDE(-17, 5)"},
                 {},
                 {exactly("q", -3), exactly("r", -2)},
                 {0}},
        RuleCase{"divide backward to the dividend",
                 {"(q, r) = DIVIDE(a, b)"},
                 {{"q", 3}, {"r", 2}, {"b", 5}},
                 {exactly("a", 17)},
                 {0}},
        RuleCase{"divide backward to the divisor",
                 {"(q, r) = DIVIDE(17, b)"},
                 {{"q", 3}, {"r", 2}},
                 {exactly("b", 5)},
                 {0}},
        RuleCase{"divide checked", {"(q, r) = DIVIDE(17, 5)"}, {{"q", 3}, {"r", 1}}, {}, {40}},
        RuleCase{"divide by zero", {"(q, r) = DIVIDE(17, 0)"}, {}, {}, {3}},
        RuleCase{"round",
                 {"a = ROUND(2.5)", "b = ROUND(3.5)", "c = ROUND(17, 5)", "d = ROUND(-2.5)"},
                 {},
                 {exactly("a", 2), exactly("b", 4), exactly("c", 15), exactly("d", -2)},
                 {0, 0, 0, 0}},
        RuleCase{"round to a step of 0", {"y = ROUND(1, 0)"}, {}, {}, {3}},
        RuleCase{"round waits for its step", {"y = ROUND(1, s)"}, {}, {no_value("y")}, {-5}},
        RuleCase{"value sets the named variable",
                 {"VALUE('x) = 5", "y = x + 1"},
                 {},
                 {exactly("x", 5), exactly("y", 6)},
                 {0, 0}},
        RuleCase{"value reads the named variable",
                 {"y = VALUE(n)", "z = x"},
                 {{"n", 0, "x"}, {"x", 4}},
                 {exactly("y", 4)},
                 {0, 0}},
        RuleCase{"value of a number", {"y = VALUE(3)"}, {}, {}, {19}},
        RuleCase{"value without a variable", {"y = VALUE('nobody)"}, {}, {}, {19}},
        RuleCase{"sys_info roles",
                 {"a = SYS_INFO('programming)", "b = SYS_INFO('nobody)"},
                 {},
                 {symbol("a", "Calvox_team"), symbol("b", "Unknown")},
                 {0, 0}},
        RuleCase{"sys_info backward",
                 {"SYS_INFO(k) = 'Calvox_design"},
                 {},
                 {symbol("k", "product_design")},
                 {0}},
        RuleCase{"sys_info of a number", {"a = SYS_INFO(1)"}, {}, {}, {33}},
        RuleCase{"sys_info checked", {"'Unknown = SYS_INFO('programming)"}, {}, {}, {40}}),
    [](const auto& p) { return case_name(p.param.title); });

// Built by hand instead of with FunctionWorld, whose constructor would connect the variable table.
TEST(NodeFunctions, StatusTestsNeedTheVariableTable) {
  // A solver without the variable table cannot answer VALUE or GIVEN.
  Memory memory;
  CompilerContext ctx(memory);
  // Must come before add_rule, as the first rule calls VALUE.
  register_builtins(ctx.operators);
  RuleListModel model(ctx.compiler);
  Evaluator ev;
  // solver.variables is deliberately not assigned after this, which is the condition under test.
  DirectSolver solver(ev, &model);
  ASSERT_EQ(0, model.add_rule("y = VALUE('x)"));
  // Puts x into the model as a variable. A missing variable would be a different failure,
  // kStatusValueError, so the status checked below can only come from the absent table.
  ASSERT_EQ(0, model.add_rule("z = x"));
  EXPECT_FALSE(solver.direct_solve());
  // direct_solve also returns false when rules merely wait, so the status of the VALUE rule is
  // what shows the reason.
  EXPECT_EQ(kStatusEvaluationError, model.rule_row(0)->status);
}

}  // namespace
}  // namespace calvox
