#include "solver/auto_guess.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "solver/solver_test_support.h"

namespace calvox {
namespace {

using testing::SolverWorld;
using Kind = AutoGuessPlan::Kind;

class AutoGuessTest : public ::testing::Test {
 protected:
  void rules(const std::vector<const char*>& texts) {
    for (const char* t : texts) ASSERT_EQ(w().rule(t), 0) << t;
  }
  // The direct solve the solve command runs first, then the plan.
  AutoGuessPlan plan(long budget = AutoGuess::kTrialBudget) {
    EXPECT_TRUE(w().solver.direct_solve());
    AutoGuess search(w().solver, w().model, w().ctx.variables);
    search.trial_budget = budget;
    return search.plan(last);
  }
  std::vector<std::string> names(const std::vector<VariableRecord*>& vars) {
    std::vector<std::string> out;
    for (const VariableRecord* v : vars) out.emplace_back(w().ctx.names.name_text(v->name));
    return out;
  }
  // A value from the last solve for the variable on sheet row `row`.
  void last_value(std::string_view name, double v) {
    for (int i = 0; i < w().model.variable_count(); ++i)
      if (w().model.variable(i) == w().var(name)) {
        last.resize(static_cast<std::size_t>(w().model.variable_count()));
        last[static_cast<std::size_t>(i)] = v;
      }
  }
  // Rule statuses and variable states, to compare before and after a plan.
  std::vector<int> snapshot() {
    std::vector<int> s;
    for (int i = 0; i < w().model.rule_row_count(); ++i) s.push_back(w().status(i));
    for (int i = 0; i < w().model.variable_count(); ++i)
      s.push_back(w().model.variable(i)->cell.state);
    return s;
  }

  SolverWorld& w() { return *world_; }
  // A new model for the next case of a table.
  void fresh() {
    world_ = std::make_unique<SolverWorld>();
    last.clear();
  }

  std::unique_ptr<SolverWorld> world_ = std::make_unique<SolverWorld>();
  std::vector<std::optional<double>> last;
};

TEST_F(AutoGuessTest, TheFewestUnknownsThatDetermineTheRestStartingFromOne) {
  struct Case {
    std::vector<const char*> rules;
    std::vector<std::string> guesses;
  };
  const Case cases[] = {
      // One guess makes the other computable; the second rule is the residual.
      {{"p = 2*(w + h)", "169 = w^2 + h^2", "p = 34"}, {"w"}},
      // Each rule names three unknowns: no single one determines the others.
      {{"a + b + c = 6", "a*b*c = 6", "a*b + c = 5"}, {"a", "b"}},
      // Two blocks, one guess each.
      {{"x*x = 2", "u + v = 3", "u - v*v = 1"}, {"x", "u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules[0]);
    fresh();
    rules(c.rules);
    const std::vector<int> before = [&] {
      EXPECT_TRUE(w().solver.direct_solve());
      return snapshot();
    }();
    const AutoGuessPlan p = plan();
    EXPECT_EQ(p.kind, Kind::kGuesses);
    EXPECT_EQ(names(p.guesses), c.guesses);
    EXPECT_EQ(p.starts, std::vector<double>(c.guesses.size(), 1.0));
    EXPECT_TRUE(p.unknowns_left.empty());
    EXPECT_GT(p.trials, 0);
    // The model is as the direct solve left it.
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(AutoGuessTest, PrefersAVariableWithAValueAndStartsFromIt) {
  rules({"a + b + c = 6", "a*b*c = 6", "a*b + c = 5"});
  last_value("c", 2.5);
  w().var("b")->set_first_guess(0.5);  // not enough alone: the first guesses do not decide
  const AutoGuessPlan p = plan();
  ASSERT_EQ(p.kind, Kind::kGuesses);
  EXPECT_EQ(names(p.guesses), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(p.starts, (std::vector<double>{0.5, 2.5}));
}

TEST_F(AutoGuessTest, FirstGuessesThatDetermineTheRulesLeftAreTheUsers) {
  rules({"x + y = 10", "x - y = 2"});
  w().var("y")->set_first_guess(1);
  EXPECT_TRUE(w().solver.direct_solve());
  const std::vector<int> before = snapshot();
  EXPECT_EQ(plan().kind, Kind::kUserGuesses);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AutoGuessTest, BlocksThatAreNotSquareAreCountedWithTheirUnknowns) {
  struct Case {
    std::vector<const char*> rules;
    Kind kind;
    int rules_left;
    std::vector<std::string> unknowns_left;
    std::vector<std::string> guesses;
  };
  const Case cases[] = {
      {{"x + y + z = 6", "x*y = z"}, Kind::kNotSquare, 2, {"x", "y", "z"}, {}},
      {{"x + y = 3", "x - y = 1", "x*y = 2"}, Kind::kNotSquare, 3, {"x", "y"}, {}},
      // The square block is still solved; the other one is reported.
      {{"u + v = 3", "u - v = 1", "p + q = r"}, Kind::kGuesses, 1, {"p", "q", "r"}, {"u"}},
      {{"x = 1"}, Kind::kNothingLeft, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules[0]);
    fresh();
    rules(c.rules);
    const AutoGuessPlan p = plan();
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.rules_left, c.rules_left);
    EXPECT_EQ(names(p.unknowns_left), c.unknowns_left);
    EXPECT_EQ(names(p.guesses), c.guesses);
  }
}

TEST_F(AutoGuessTest, NoTearWhenEveryStartFailsToEvaluate) {
  // From 1, SQRT(x - 4) fails whichever variable is guessed.
  rules({"SQRT(x - 4) + SQRT(y - 4) = 1", "x + y = 2"});
  const AutoGuessPlan p = plan();
  EXPECT_EQ(p.kind, Kind::kNoTear);
  EXPECT_EQ(names(p.untorn), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(p.guesses.empty());
  EXPECT_EQ(w().status(0), kStatusUnsatisfied) << "the model as the direct solve left it";
}

TEST_F(AutoGuessTest, PastItsBudgetTheSearchGoesOnGreedily) {
  rules({"a + b + c = 6", "a*b*c = 6", "a*b + c = 5"});
  const AutoGuessPlan exhaustive = plan();
  const AutoGuessPlan greedy = plan(1);
  ASSERT_EQ(greedy.kind, Kind::kGuesses);
  EXPECT_EQ(names(greedy.guesses), names(exhaustive.guesses));
  EXPECT_EQ(greedy.guesses.size(), 2u);
}

TEST_F(AutoGuessTest, TheBreakKeyStopsTheSearchAndLeavesNothingComputed) {
  rules({"p = 34", "p = 2*(w + h)", "169 = w^2 + h^2"});
  EXPECT_TRUE(w().solver.direct_solve());
  int polls = 0;
  w().solver.break_pending = [&] { return ++polls > 3; };
  AutoGuess search(w().solver, w().model, w().ctx.variables);
  const AutoGuessPlan p = search.plan(last);
  w().solver.break_pending = nullptr;
  EXPECT_EQ(p.kind, Kind::kBreak);
  EXPECT_TRUE(p.guesses.empty());
  for (int i = 0; i < w().model.rule_row_count(); ++i) EXPECT_EQ(w().status(i), kStatusUnsatisfied);
  for (const char* v : {"p", "w", "h"}) EXPECT_EQ(w().cell(v).state, kUnknown) << v;
}

}  // namespace
}  // namespace calvox
