/*
 * Exercises rule solving from whole models down to single node steps. Table-driven tests build a
 * fresh SolverWorld, add rules, enter inputs, run direct_solve and compare rule statuses and cell
 * states; the same table runs a second time under a row pin. Further tests follow the reset, the
 * break callback and the single-pass stepping, where the order of calls matters. The last group
 * leaves out the model and drives DirectSolver with an Evaluator and hand-built nodes, so each
 * outcome code can be provoked alone. There one evaluator serves all cases of a test, and each
 * case must leave it empty and without an error.
 */
#include "solver/direct_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/solver_test_support.h"

namespace calvox {
namespace {

using testing::SolverWorld;

// NaN compares unequal even to itself, so the checks must ask std::isnan(e.value) and cannot use
// == kNoValue.
constexpr double kNoValue = NAN;  // expected: the cell stays unknown

struct Expect {
  const char* name;
  double value;   // kNoValue: the cell must be unknown
  int state = 0;  // 0: not checked
};

// One model with its expected outcome. statuses[i] belongs to rules[i], so statuses may be shorter
// than rules, which leaves the later rules unchecked, but must not be longer, because the failure
// message indexes rules with the same i. A case that omits result expects direct_solve to return
// 1.
struct SolveCase {
  const char* title;
  std::vector<const char*> rules;
  std::vector<std::pair<const char*, double>> inputs;
  std::vector<Expect> expect;
  std::vector<int> statuses;
  int result = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SolveCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.title; }

class DirectSolveTable : public ::testing::TestWithParam<SolveCase> {};

TEST_P(DirectSolveTable, SolvesRulesToExpectedValuesAndStatuses) {
  const SolveCase& c = GetParam();
  SolverWorld w;
  // A rule that does not compile ends the test here, as later checks would only report the
  // consequences.
  for (const char* r : c.rules) ASSERT_EQ(w.rule(r), 0) << r;
  for (auto& [name, v] : c.inputs) w.input(name, v);

  EXPECT_EQ(w.solver.direct_solve(), c.result);
  for (size_t i = 0; i < c.statuses.size(); ++i)
    EXPECT_EQ(w.status(static_cast<int>(i)), c.statuses[i]) << "rule " << c.rules[i];
  for (const Expect& e : c.expect) {
    const ValueCell& cell = w.cell(e.name);
    if (std::isnan(e.value)) {
      EXPECT_FALSE(is_known(&cell)) << e.name << " = " << cell.value;
    } else {
      // ASSERT rather than EXPECT: the value of an unknown cell means nothing, so the comparison
      // below must not be reached.
      ASSERT_TRUE(is_known(&cell)) << e.name << " state " << cell.state;
      // The tolerance is relative above magnitude 1 and absolute below it: an expected 7 allows
      // 7e-9, an expected 0 still allows 1e-9 where a purely relative bound would allow nothing.
      EXPECT_NEAR(cell.value, e.value, 1e-9 * std::max(1.0, std::fabs(e.value))) << e.name;
    }
    if (e.state) {
      EXPECT_EQ(cell.state, e.state) << e.name;
    }
  }
}

// Positive statuses are failures and go with result 0; negative ones mark rules left open or
// ignored and keep result 1. Status 0 does not imply known cells: 1^y = 1 holds for any y, so y
// stays unknown. In the SQRT case x = 1 gives y = 2, then SQRT(2 - 10) fails with 11: y keeps its
// 2 but changes state, while the input x does not. Equations accept a small relative difference
// (1000000 against 1000000.9 is 9e-7), but a relation inside an expression compares exactly, so 1
// = 1.0000001 yields 0 there.
const SolveCase kSolveCases[] = {
    {"forward", {"x = 2*y + 1"}, {{"y", 3}}, {{"x", 7, kComputed}}, {0}},
    {"backward through three levels", {"x = 2*y + 1"}, {{"x", 7}}, {{"y", 3, kComputed}}, {0}},
    {"times zero is undetermined", {"x*0 = 0"}, {}, {{"x", kNoValue, kUnknown}}, {0}},
    {"times zero with a non-zero result", {"x*0 = 5"}, {}, {{"x", kNoValue, kError}}, {3}, 0},
    {"inconsistent inputs become overdefined",
     {"x = y + 1"},
     {{"x", 5}, {"y", 1}},
     {{"x", 5, kInputOverdefined}, {"y", 1, kInputOverdefined}},
     {40},
     0},
    {"inconsistent computed value becomes overdefined",
     {"y = x + 1", "y = 3*x"},
     {{"x", 1}},
     {{"x", 1, kInputOverdefined}, {"y", 2, kComputedOverdefined}},
     {0, 40},
     0},
    {"failure marks computed values with error, once per cell",
     {"y = x + 1", "z = SQRT(y - 10) + y"},
     {{"x", 1}},
     {{"x", 1, kInput}, {"y", 2, kComputedError}, {"z", kNoValue, kError}},
     {0, 11},
     0},
    {"within tolerance", {"x = 1000000.9"}, {{"x", 1000000}}, {}, {0}},
    {"a system stays unsatisfied",
     {"x + y = 3", "x - y = 1"},
     {},
     {{"x", kNoValue}, {"y", kNoValue}},
     {-5, -5}},
    {"an earlier rule gets its input in the next sweep",
     {"z = x + 1", "x = y * 2"},
     {{"y", 2}},
     {{"x", 4}, {"z", 5}},
     {0, 0}},
    {"stuck rule beside a solved one",
     {"a = b + c", "d = 2"},
     {},
     {{"a", kNoValue}, {"d", 2}},
     {-5, 0}},
    {"IF false is ignored", {"IF a > 0 THEN b = 1"}, {{"a", -1}}, {{"b", kNoValue}}, {-3}},
    {"IF true is solved", {"IF a > 0 THEN b = 1"}, {{"a", 1}}, {{"b", 1}}, {0}},
    {"IF on a non-Boolean condition",
     {"IF c THEN b = 1"},
     {{"c", 0.5}},
     {{"b", kNoValue}},
     {34},
     0},
    {"IF with an unknown argument stays undetermined",
     {"IF a > 0 THEN b = 1"},
     {},
     {{"b", kNoValue}},
     {-6}},
    {"IF whose condition is complete but undetermined",
     {"IF 0/0 THEN b = 1"},
     {},
     {{"b", kNoValue}},
     {-6}},
    {"IF on a symbolic condition", {"IF 'red THEN b = 1"}, {}, {{"b", kNoValue, kError}}, {34}, 0},
    {"IF whose condition fails",
     {"IF 'a < 'b THEN b = 1"},
     {},
     {{"b", kNoValue, kUnknown}},
     {35},
     0},
    {"IF fed by a later rule", {"IF a > 0 THEN b = 1", "a = 2"}, {}, {{"b", 1}}, {0, 0}},
    {"square root branch", {"x^2 = 4"}, {}, {{"x", 2}}, {0}},
    {"odd root of a negative value", {"x^3 = -27"}, {}, {{"x", -3}}, {0}},
    {"even root of a negative value", {"x^2 = -4"}, {}, {{"x", kNoValue, kError}}, {13}, 0},
    {"logarithm base 2", {"2^y = 8"}, {}, {{"y", 3}}, {0}},
    {"negative base, odd exponent", {"(-2)^y = -8"}, {}, {{"y", 3}}, {0}},
    {"negative base, even exponent", {"(-2)^y = 4"}, {}, {{"y", 2}}, {0}},
    {"negative base, no real exponent", {"(-2)^y = 8"}, {}, {}, {13}, 0},
    {"base one, other result", {"1^y = 5"}, {}, {}, {13}, 0},
    {"base one, result one", {"1^y = 1"}, {}, {{"y", kNoValue}}, {0}},
    {"power of zero, zero exponent", {"z = 0^x"}, {{"x", 0}}, {{"z", kNoValue}}, {-5}},
    {"reverse subtraction", {"a - x = 3"}, {{"a", 10}}, {{"x", 7}}, {0}},
    {"reverse division", {"a/x = 4"}, {{"a", 10}}, {{"x", 2.5}}, {0}},
    {"reverse division by a zero result", {"a/x = 0"}, {{"a", 10}}, {}, {3}, 0},
    {"zero over unknown is undetermined", {"0/x = 0"}, {}, {{"x", kNoValue}}, {0}},
    {"unary minus backwards", {"-x = 3"}, {}, {{"x", -3}}, {0}},
    {"equation uses the tolerance", {"1 = 1.0000001"}, {}, {}, {0}},
    {"relation is exact", {"r = (1 = 1.0000001)"}, {}, {{"r", 0}}, {0}},
    {"true relation copies an argument", {"1 = (x = y)"}, {{"y", 3}}, {{"x", 3}}, {0}},
    {"false relation tells nothing", {"0 = (x = y)"}, {{"y", 3}}, {{"x", kNoValue}}, {-5}},
    {"false not-equal copies an argument", {"0 = (x <> y)"}, {{"y", 3}}, {{"x", 3}}, {0}},
    {"inequality is never solved backwards", {"1 = (x < y)"}, {{"y", 3}}, {{"x", kNoValue}}, {-5}},
    {"relation with a known non-Boolean result", {"2 = (x = y)"}, {{"y", 3}}, {}, {34}, 0},
    {"relation result disagrees", {"1 = (x < y)"}, {{"x", 3}, {"y", 1}}, {}, {40}, 0},
    {"symbol against number", {"x = 'a"}, {{"x", 3}}, {}, {35}, 0},
    {"symbols compared by order", {"r = ('a < 'b)"}, {}, {}, {35}, 0},
    {"symbols equal by handle",
     {"r = ('a = 'a)", "s = ('a = 'b)"},
     {},
     {{"r", 1}, {"s", 0}},
     {0, 0}},
    {"symbol added to a number", {"y = SQRT('a) + x"}, {{"x", 4}}, {}, {35}, 0},
    {"empty model", {}, {}, {}, {}},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name and requires the
// names to be unique. "negative base, odd exponent" becomes "negative_base__odd_exponent", so two
// titles that differ only in punctuation or spacing would collide.
std::string case_name(const ::testing::TestParamInfo<SolveCase>& info) {
  std::string s;
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which a
  // plain char can hold.
  for (const char* p = info.param.title; *p; ++p)
    s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

// Under a row pin the sweeps walk the pinned rows and the reset works from the
// pinned lists of cells and nodes: the outcome is the same, also for a second
// solve, which resets what the first one computed and marked.
TEST_P(DirectSolveTable, SolvesAlikeUnderARowPinAndAgain) {
  const SolveCase& c = GetParam();
  SolverWorld w;
  for (const char* r : c.rules) ASSERT_EQ(w.rule(r), 0) << r;
  for (auto& [name, v] : c.inputs) w.input(name, v);
  // Taken only after the rules are in, so that it covers them, and declared after w, so that it is
  // released before the solver it refers to is destroyed.
  const DirectSolver::RowPin pin(w.solver);
  // The inputs are not entered again for the second round. A case such as x = y + 1 with x = 5 and
  // y = 1 leaves both inputs overdefined, and it gives 40 again only if the reset turns them back
  // into plain inputs.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(w.solver.direct_solve(), c.result);
    for (size_t i = 0; i < c.statuses.size(); ++i)
      EXPECT_EQ(w.status(static_cast<int>(i)), c.statuses[i]) << "rule " << c.rules[i];
    for (const Expect& e : c.expect) {
      const ValueCell& cell = w.cell(e.name);
      if (std::isnan(e.value)) {
        EXPECT_FALSE(is_known(&cell)) << e.name << " = " << cell.value;
      } else {
        ASSERT_TRUE(is_known(&cell)) << e.name << " state " << cell.state;
        EXPECT_NEAR(cell.value, e.value, 1e-9 * std::max(1.0, std::fabs(e.value))) << e.name;
      }
      if (e.state) {
        EXPECT_EQ(cell.state, e.state) << e.name;
      }
    }
  }
}

// One instantiation feeds both TEST_P bodies, so a new table row is tested with and without a pin.
INSTANTIATE_TEST_SUITE_P(Rules, DirectSolveTable, ::testing::ValuesIn(kSolveCases), case_name);

TEST(DirectSolver, SymbolicValuesTravelThroughEquations) {
  SolverWorld w;
  ASSERT_EQ(w.rule("x = y"), 0);
  ASSERT_EQ(w.rule("z = 'red"), 0);
  w.input_symbol("y", "blue");
  EXPECT_TRUE(w.solver.direct_solve());
  EXPECT_EQ(w.cell("x").state, kComputed);
  // Symbols are compared by their handle in the name table; the numeric value of the cell is not
  // looked at.
  EXPECT_EQ(symbol_of(&w.cell("x")), w.ctx.names.lookup("blue"));
  EXPECT_EQ(symbol_of(&w.cell("z")), w.ctx.names.lookup("red"));
}

TEST(DirectSolver, BackwardSolvingNeedsOnePassPerLevel) {
  SolverWorld w;
  ASSERT_EQ(w.rule("x = 2*y + 1"), 0);
  w.input("x", 7);
  // The row is stepped by hand here, without direct_solve, so the starting state has to be set up
  // explicitly.
  w.solver.reset_rules();
  RuleRow* row = w.model.rule_row(0);

  // One pass per level: the equation, then "+", then "*".
  EXPECT_TRUE(w.solver.rule_step_single_pass(row));
  // The step returned true for progress although the rule is not solved yet. The value 7 moves
  // down one level per pass: 7 - 1 = 6 reaches the product, then 6 / 2 = 3 reaches y, and only
  // that third pass satisfies the rule.
  EXPECT_EQ(row->status, kStatusUnsatisfied);
  EXPECT_FALSE(is_known(&w.cell("y")));
  EXPECT_TRUE(w.solver.rule_step_single_pass(row));
  EXPECT_FALSE(is_known(&w.cell("y")));
  EXPECT_TRUE(w.solver.rule_step_single_pass(row));
  EXPECT_EQ(row->status, kStatusSatisfied);
  EXPECT_DOUBLE_EQ(w.cell("y").value, 3);
  EXPECT_FALSE(w.solver.rule_step_single_pass(row));  // satisfied rules take no part

  // The full rule step does all of it at once.
  w.solver.reset_rules();
  // The reset drops the computed y but keeps the input x = 7, so the same rule can be solved again
  // from the start.
  EXPECT_FALSE(is_known(&w.cell("y")));
  EXPECT_TRUE(w.solver.rule_step(row));
  EXPECT_EQ(row->status, kStatusSatisfied);
  EXPECT_DOUBLE_EQ(w.cell("y").value, 3);
}

TEST(DirectSolver, ResetLeavesCommentsUnparsedRulesAndInputsAlone) {
  SolverWorld w;
  ASSERT_EQ(w.rule("\" a remark"), 0);
  // While loading is set, a malformed rule is accepted with return value 0 and kept as an unparsed
  // row. It is switched off again at once so that the following rules are compiled normally.
  w.compiler().loading = true;
  ASSERT_EQ(w.rule("x = = 1"), 0);
  w.compiler().loading = false;
  ASSERT_EQ(w.rule("y = x + 1"), 0);
  // The empty row takes index 3, which is why the next rule is found in row 4.
  w.model.add_empty_row();
  // A cancelled rule keeps its nodes with the comment status.
  ASSERT_EQ(w.rule("z = x * 2"), 0);
  w.model.rule_row(4)->status = kStatusComment;
  ASSERT_EQ(w.status(0), kStatusComment);
  ASSERT_EQ(w.status(1), kStatusUnparsed);
  w.input("x", 1);
  // A leftover state from an imagined earlier conflict: the reset must clear it, or y could not
  // end as plainly computed below.
  w.cell("y").state = kComputedOverdefined;

  EXPECT_TRUE(w.solver.direct_solve());
  EXPECT_EQ(w.status(0), kStatusComment);
  EXPECT_EQ(w.status(1), kStatusUnparsed);
  EXPECT_EQ(w.status(2), kStatusSatisfied);
  EXPECT_EQ(w.status(4), kStatusComment);
  // The row has nodes and its x is known, so z would become 2 if the comment status did not keep
  // the rule out of the solve.
  EXPECT_FALSE(is_known(&w.cell("z")));
  EXPECT_EQ(w.cell("y").state, kComputed);

  // A second solve starts again from the inputs: overdefined inputs come back.
  w.input("y", 5);
  // x = 1 gives 2 for y, which contradicts the input 5, so the solve fails and marks x as
  // overdefined too.
  EXPECT_FALSE(w.solver.direct_solve());
  EXPECT_EQ(w.cell("x").state, kInputOverdefined);
  // Withdraws the input 5 by hand. The reset keeps inputs, so the next solve would otherwise run
  // into the same conflict.
  w.cell("y").state = kUnknown;
  EXPECT_TRUE(w.solver.direct_solve());
  EXPECT_EQ(w.cell("x").state, kInput);
  EXPECT_EQ(w.status(2), kStatusSatisfied);
}

// A rule cancelled while the rows are pinned is left alone by the reset, and a
// cancelled rule taken back is reset again, as without a pin.
TEST(DirectSolver, ResetUnderAPinFollowsRulesCancelledMeanwhile) {
  SolverWorld w;
  ASSERT_EQ(w.rule("y = x + 1"), 0);
  ASSERT_EQ(w.rule("z = x * 2"), 0);
  w.input("x", 1);
  EXPECT_TRUE(w.solver.direct_solve());
  w.model.rule_row(1)->status = kStatusComment;  // cancelled, its nodes solved
  // The pin is built while row 1 is cancelled, yet its cells and nodes must still be covered: once
  // the rule is taken back, z has to lose its old value 2 and become 3 * 2 = 6.
  const DirectSolver::RowPin pin(w.solver);

  w.model.rule_row(1)->status = kStatusUnsatisfied;  // taken back
  w.input("x", 3);
  EXPECT_TRUE(w.solver.direct_solve());
  EXPECT_EQ(w.status(1), 0);
  EXPECT_DOUBLE_EQ(w.cell("y").value, 4);
  EXPECT_DOUBLE_EQ(w.cell("z").value, 6);

  w.model.rule_row(0)->status = kStatusComment;  // the other one cancelled
  // Only the reset runs, because a full solve would compute z again at once and hide whether it
  // had been cleared.
  w.solver.reset_rules();
  EXPECT_EQ(w.status(0), kStatusComment);
  EXPECT_EQ(w.status(1), kStatusUnsatisfied);
  EXPECT_EQ(w.cell("y").state, kComputed);  // only its own rule would reset it
  EXPECT_EQ(w.cell("z").state, kUnknown);
}

// The usual node is applied without the value stack; every case in which the
// handler records an error or passes a symbolic value on must come out as the
// handler gives it.
TEST(DirectSolver, PlainArithmeticEdgesComeOutAsTheHandlersGiveThem) {
  // Status 4 is expected where a result leaves the range of a double, about 1.8e308. This covers
  // the forward direction (1e200 * 1e200), an inner node (y ^ 2) and backward solving: y = x * z
  // with 1e300 and 1e-300 needs x = 1e600. For y = z / x with y = 0 and z = 5, x would be 5 / 0,
  // hence 3.
  struct Case {
    const char* rule;
    double y, z;
    int status;  // of the rule
  } cases[] = {
      {"x = y * z", 1e200, 1e200, 4},
      {"x = y + z", 1.7e308, 1.7e308, 4},
      {"x = y - z", 1.7e308, -1.7e308, 4},
      {"x = y / z", 1e300, 1e-300, 4},
      {"x = y ^ 2 + z", 1e200, 0, 4},
      {"y = x * z", 1e300, 1e-300, 4},
      {"y = x / z", 1e300, 1e300, 4},
      {"y = z / x", 0, 5, 3},
      {"y = x / z", 0, 0, 0},
      {"x = y ^ 2 - z", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    SolverWorld w;
    ASSERT_EQ(w.rule(c.rule), 0);
    w.input("y", c.y);
    w.input("z", c.z);
    w.solver.direct_solve();
    EXPECT_EQ(w.status(0), c.status);
    // Whichever way the node was applied, no operand and no error code may stay behind in the
    // evaluator, where the next evaluation could pick them up.
    EXPECT_EQ(w.ev.depth(), 0);
    EXPECT_EQ(w.ev.error(), 0);
  }
  // A symbolic operand passes through plain arithmetic unchanged.
  for (const char* rule : {"x = y + 1", "x = 2 * y", "x = -y", "x = y - 1", "x = (y)"}) {
    SCOPED_TRACE(rule);
    SolverWorld w;
    ASSERT_EQ(w.rule(rule), 0);
    w.input_symbol("y", "blue");
    EXPECT_TRUE(w.solver.direct_solve());
    EXPECT_EQ(symbol_of(&w.cell("x")), w.ctx.names.lookup("blue"));
  }
}

TEST(DirectSolver, BreakStopsAtTheNextNodeAndClearsEverything) {
  SolverWorld w;
  ASSERT_EQ(w.rule("a = 1"), 0);
  ASSERT_EQ(w.rule("b = a + 1"), 0);
  ASSERT_EQ(w.rule("IF b > 0 THEN c = b * 2"), 0);
  int calls = 0;
  // Answers false twice and true from the third call on, so the break comes after solving has
  // begun and there may already be results to clear.
  w.solver.break_pending = [&] { return ++calls > 2; };
  int redraws = 0;
  w.solver.redraw = [&] { ++redraws; };

  EXPECT_FALSE(w.solver.direct_solve());
  EXPECT_EQ(w.solver.last_solver_error, 37);
  EXPECT_EQ(w.status(0), kStatusUnsatisfied);
  EXPECT_EQ(w.status(1), kStatusUnsatisfied);
  // An IF rule goes back to the undetermined-condition status, not to unsatisfied as the plain
  // rules above do.
  EXPECT_EQ(w.status(2), kStatusUndeterminedCondition);
  for (const char* v : {"a", "b", "c"}) EXPECT_FALSE(is_known(&w.cell(v))) << v;
  // The interrupted solve redraws once. The second solve below must leave this count at 1, which
  // shows that iteration number 0 already counts as being inside iteration.
  EXPECT_EQ(redraws, 1);

  // Without the break the same model solves; inside iteration nothing redraws.
  w.solver.break_pending = nullptr;
  w.solver.iteration_number = 0;
  EXPECT_TRUE(w.solver.direct_solve());
  EXPECT_DOUBLE_EQ(w.cell("c").value, 4);
  EXPECT_EQ(redraws, 1);
}

// The second rule could be solved by itself, but the failure of the first ends the sweep before
// it: its status remains unsatisfied and b unknown, and last_solver_error holds the code of the
// failing rule.
TEST(DirectSolver, FirstFailureStopsTheSolve) {
  SolverWorld w;
  ASSERT_EQ(w.rule("a = 1/0"), 0);
  ASSERT_EQ(w.rule("b = 2"), 0);
  EXPECT_FALSE(w.solver.direct_solve());
  EXPECT_EQ(w.status(0), kStatusDivisionByZero);
  EXPECT_EQ(w.status(1), kStatusUnsatisfied);
  EXPECT_EQ(w.solver.last_solver_error, 3);
  EXPECT_FALSE(is_known(&w.cell("b")));
}

TEST(DirectSolver, FailingConditionMarksTheConditionCells) {
  SolverWorld w;
  ASSERT_EQ(w.rule("IF SQRT(a) > 1 THEN b = c"), 0);
  w.input("a", -4);
  w.input("c", 2);
  EXPECT_FALSE(w.solver.direct_solve());
  EXPECT_EQ(w.status(0), kStatusSqrtError);
  // An input keeps its state even when it stands in the failing condition. b stays unknown rather
  // than becoming an error cell, because it belongs to the THEN part.
  EXPECT_EQ(w.cell("a").state, kInput);
  EXPECT_EQ(w.cell("c").state, kInput);  // the main list is not marked
  EXPECT_EQ(w.cell("b").state, kUnknown);
}

// Node solvers with fixed behaviour, for the outcome codes of node list solving.
bool ns_never(DirectSolver&, Node&) { return false; }
// A node solver reports through two channels: the return value says whether the call achieved
// anything, and n.status says what. A failure therefore also returns true, as in ns_fail; false
// means that the node is stuck for now.
bool ns_solve(DirectSolver&, Node& n) {
  n.status = kStatusSatisfied;
  return true;
}
bool ns_half_then_stuck(DirectSolver&, Node& n) {  // partly solved once, then nothing
  if (n.status == kStatusPartial) return false;
  n.status = kStatusPartial;
  return true;
}
// Needs two visits to finish, which is what separates the full solve from the single pass in the
// table below.
bool ns_half_then_whole(DirectSolver&, Node& n) {
  n.status = n.status == kStatusPartial ? kStatusSatisfied : kStatusPartial;
  return true;
}
bool ns_fail(DirectSolver&, Node& n) {
  n.status = kStatusInconsistent;
  return true;
}

// The full solve revisits the list as long as something moves, while the single pass visits each
// node at most once. With ns_half_then_whole the full solve sees partial, then satisfied, and
// returns kStatusSatisfied; the single pass stops after partial and returns kListProgress. A stuck
// node beside a solved one gives kListProgress both ways, and a failure code is passed up
// unchanged.
TEST(DirectSolver, NodeListOutcomes) {
  struct Case {
    NodeSolver first, second;
    int full, single;
  };
  const Case cases[] = {
      {ns_solve, ns_solve, kStatusSatisfied, kStatusSatisfied},
      {ns_never, ns_never, kStatusUnsatisfied, kStatusUnsatisfied},
      {ns_solve, ns_never, kListProgress, kListProgress},
      {ns_half_then_stuck, ns_solve, kListProgress, kListProgress},
      {ns_half_then_whole, ns_solve, kStatusSatisfied, kListProgress},
      {ns_solve, ns_fail, kStatusInconsistent, kStatusInconsistent},
      // A record without node solver stays unsolved.
      {nullptr, ns_solve, kListProgress, kListProgress},
  };
  Evaluator ev;
  DirectSolver solver(ev);
  for (const Case& c : cases) {
    for (bool single : {false, true}) {
      // Records and nodes are new for each mode, because the node solvers above act on the status
      // left by the previous visit.
      OperatorRecord op1, op2;
      op1.node_solver = c.first;
      op2.node_solver = c.second;
      Node n1, n2;
      n1.op = &op1;
      n2.op = &op2;
      n1.next = &n2;
      const int r = single ? solver.solve_node_list_single_pass(&n1) : solver.solve_node_list(&n1);
      // c is a reference into the array, so the pointer difference is the index of the case; with
      // a copy it would be meaningless.
      EXPECT_EQ(r, single ? c.single : c.full) << (single ? "single " : "full ") << (&c - cases);
    }
  }
  // An empty list has nothing left to solve and counts as satisfied.
  EXPECT_EQ(solver.solve_node_list(nullptr), kStatusSatisfied);
}

// Handlers that end with a chosen evaluation error code (or push 42).
void h_ok(Evaluator& ev) { ev.push(42); }
void h_underflow(Evaluator& ev) { ev.fail_with(kStatusUnderflow); }
void h_domain(Evaluator& ev) { ev.fail_with(kStatusDomainError); }
void h_argument(Evaluator& ev) { ev.fail_with(kStatusArgumentError); }
void h_undet8(Evaluator& ev) { ev.fail_with(kStatusUndeterminedDivide); }
void h_undet10(Evaluator& ev) { ev.fail_with(kStatusUndeterminedAngle); }
void h_divzero(Evaluator& ev) { ev.fail_with(kStatusDivisionByZero); }
void h_nothing(Evaluator&) {}

// target_value is compared only when target_state is kComputed; in the other rows it is a filler.
struct ApplyCase {
  Handler handler;
  bool progress;
  int status;
  int target_state;
  double target_value;
};

// Underflow still delivers a usable 0 and is recorded only in the node status. Domain and argument
// errors both become kStatusInvalidSymbolic, and the two undetermined codes settle the node while
// leaving the target unknown. Other errors keep their own code and mark the target. A null handler
// is the one case without progress, so node and target stay untouched.
TEST(DirectSolver, ApplyHandlerTurnsErrorCodesIntoNodeOutcomes) {
  const ApplyCase cases[] = {
      {h_ok, true, kStatusSatisfied, kComputed, 42},
      {h_underflow, true, kStatusUnderflow, kComputed, 0.0},
      {h_domain, true, kStatusInvalidSymbolic, kError, 0},
      {h_argument, true, kStatusInvalidSymbolic, kError, 0},
      {h_undet8, true, kStatusSatisfied, kUnknown, 0},
      {h_undet10, true, kStatusSatisfied, kUnknown, 0},
      {h_divzero, true, kStatusDivisionByZero, kError, 0},
      {h_nothing, true, kStatusStackUnderflow, kError, 0},  // nothing left on the stack
      {nullptr, false, kStatusUnsatisfied, kUnknown, 0},
  };
  Evaluator ev;
  DirectSolver solver(ev);
  OperatorRecord op;
  for (const ApplyCase& c : cases) {
    Node node;
    node.op = &op;
    ValueCell target;
    target.value = 0;
    EXPECT_EQ(solver.apply_handler(c.handler, node, target), c.progress);
    EXPECT_EQ(node.status, c.status);
    EXPECT_EQ(target.state, c.target_state);
    if (c.target_state == kComputed) {
      EXPECT_EQ(target.value, c.target_value);
    }
    EXPECT_EQ(ev.error(), 0);
    EXPECT_TRUE(ev.empty());
  }
}

// The operands give the value to compare with: 10 / 2 = 5 agrees with 5 and, within the tolerance,
// with 5.000004, but not with 6. For 0 / 0 any result is acceptable, so the status is 0. For 1 / 0
// the node is reported as inconsistent (40), not as a division by zero.
TEST(DirectSolver, ConsistencyCheckOfAFullyKnownNode) {
  struct Case {
    double result, a, b;
    int status;
  };
  const Case cases[] = {
      {5, 10, 2, 0},  {5.000004, 10, 2, 0},
      {6, 10, 2, 40}, {5, 0, 0, 0},  // undetermined counts as agreement
      {5, 1, 0, 40},                 // any other error does not
  };
  Evaluator ev;
  DirectSolver solver(ev);
  OperatorRecord op;
  const HandlerBlock block{op_checked_divide, nullptr, {nullptr, nullptr}};
  for (const Case& c : cases) {
    Node node;
    node.op = &op;
    // The order matters: the expected result goes in first, so that the division takes b and a
    // from the top and leaves its quotient above it.
    ev.push(c.result);
    ev.push(c.a);
    ev.push(c.b);
    solver.consistency_check(&block, node);
    EXPECT_EQ(node.status, c.status) << c.result << " " << c.a << " " << c.b;
    EXPECT_EQ(ev.error(), 0);
    EXPECT_TRUE(ev.empty());
  }
}

TEST(DirectSolver, ComputeOrCheckComparesWithAKnownTarget) {
  struct Case {
    double pushed;
    ValueCell target;
    int status;
  };
  const Case cases[] = {
      {5, {kUnknown, 0, {}}, 0},
      {5, {kInput, 5.000001, {}}, 0},
      {5, {kInput, 6, {}}, 40},
  };
  Evaluator ev;
  DirectSolver solver(ev);
  OperatorRecord op;
  // Copied on purpose: the call writes to an unknown target, and the table is const.
  for (Case c : cases) {
    Node node;
    node.op = &op;
    ev.push(c.pushed);
    EXPECT_TRUE(solver.compute_or_check(op_identity, node, c.target));
    EXPECT_EQ(node.status, c.status);
    EXPECT_TRUE(is_known(&c.target));
    EXPECT_TRUE(ev.empty());
  }
  // An undetermined outcome against a known target counts as agreement.
  Node node;
  node.op = &op;
  ValueCell known{kInput, 3, {}};
  // Nothing is pushed beforehand because h_undet8 takes no operand. The known 3 cannot be
  // contradicted by an undetermined value, and the error code must be cleared although the node
  // counts as satisfied.
  EXPECT_TRUE(solver.compute_or_check(h_undet8, node, known));
  EXPECT_EQ(node.status, kStatusSatisfied);
  EXPECT_EQ(ev.error(), 0);
}

}  // namespace
}  // namespace calvox
