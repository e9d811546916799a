#include "solver/schedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "solver/schedule_test_support.h"
#include "solver/solver_test_support.h"

namespace calvox {
namespace {

using testing::SolverWorld;

// A model of random rules over a few variables, built twice: solved with
// schedules and without, under a row pin, round after round with new inputs
// and guesses, by the Direct Solver alone or by the Iterative Solver.
class RandomModel {
 public:
  explicit RandomModel(unsigned seed) : rng_(seed) {}

  std::string expression(int depth) {
    const int pick = uniform(depth <= 0 ? 2 : 9);
    switch (pick) {
      case 0:
      case 1: return variable();
      case 2: return std::to_string(uniform(5));
      case 3: return "(" + expression(depth - 1) + " + " + expression(depth - 1) + ")";
      case 4: return "(" + expression(depth - 1) + " - " + expression(depth - 1) + ")";
      case 5: return expression(depth - 1) + " * " + expression(depth - 1);
      case 6: return "(" + expression(depth - 1) + ") / (" + expression(depth - 1) + ")";
      case 7:
        return "(" + expression(depth - 1) + ")^" +
               (uniform(2) ? "2" : std::to_string(uniform(4) - 1));
      default: return uniform(2) ? "SQRT(" + expression(depth - 1) + ")" : "-" + variable();
    }
  }

  std::string rule() {
    std::string r = expression(2) + " = " + expression(uniform(3));
    if (uniform(5) == 0) r = "IF " + variable() + (uniform(2) ? " > " : " = ") + "1 THEN " + r;
    if (uniform(8) == 0) r = "PI() * " + variable() + " = " + expression(1);
    return r;
  }

  std::string variable() { return std::string(1, static_cast<char>('a' + uniform(kVariables))); }
  int uniform(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double value() {
    static constexpr double kValues[] = {0.0, 1.0, -1.0, 2.0, 0.5, 3.0, 1e-7, 1e300};
    if (uniform(3) == 0) return kValues[uniform(8)];
    return std::uniform_real_distribution<double>(-4.0, 4.0)(rng_);
  }

  static constexpr int kVariables = 6;

 private:
  std::mt19937 rng_;
};

struct Twin {
  Twin() : iter(w.solver, w.ctx.operators, screen) {}
  SolverWorld w;
  testing::NoSolverScreen screen;
  IterativeSolver iter;
};

void expect_same(Twin& a, Twin& b, const std::string& what) {
  testing::expect_same_rules(a.w.model, b.w.model, what);
  for (int i = 0; i < RandomModel::kVariables; ++i) {
    const std::string name(1, static_cast<char>('a' + i));
    testing::expect_same_cell(&a.w.cell(name), &b.w.cell(name), what + " " + name);
  }
  EXPECT_EQ(a.w.solver.last_solver_error, b.w.solver.last_solver_error) << what;
  EXPECT_EQ(a.iter.direct_solves(), b.iter.direct_solves()) << what;
  EXPECT_EQ(a.w.ev.error(), b.w.ev.error()) << what;
  EXPECT_EQ(a.w.ev.depth(), b.w.ev.depth()) << what;
}

TEST(Schedule, RandomRulesSolveAlikeWithAndWithoutSchedules) {
  long replayed = 0, differed_models = 0, deferred = 0, repeated = 0, given_up = 0, walks = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomModel gen(seed);
    Twin with, without;
    without.w.solver.use_schedules = false;
    with.w.solver.trials_unseen = true;
    const int rules = 1 + gen.uniform(4);
    std::vector<std::string> texts;
    for (int i = 0; i < rules; ++i) texts.push_back(gen.rule());
    bool compiled = true;
    for (const std::string& t : texts)
      compiled = compiled && with.w.rule(t) == 0 && without.w.rule(t) == 0;
    if (!compiled) continue;
    const std::string model = "seed " + std::to_string(seed) + ": " + [&] {
      std::string all;
      for (const std::string& t : texts) all += t + "; ";
      return all;
    }();
    with.w.solver.schedule_after = 0;
    const DirectSolver::RowPin pin_with(with.w.solver), pin_without(without.w.solver);
    // Which variables are inputs or guesses stays for a few rounds at a time,
    // as in a table; the values change every round but sometimes repeat.
    std::vector<std::int16_t> states(RandomModel::kVariables);
    std::vector<double> values(RandomModel::kVariables);
    for (int round = 0; round < 24; ++round) {
      if (round % 6 == 0)
        for (std::int16_t& s : states) {
          const int k = gen.uniform(6);
          s = k < 3 ? kInput : (k == 3 ? kGuess : kUnknown);
        }
      if (gen.uniform(4) != 0)
        for (double& v : values) v = gen.value();
      bool guesses = false;
      for (Twin* t : {&with, &without})
        for (int i = 0; i < RandomModel::kVariables; ++i) {
          ValueCell& c = t->w.cell(std::string(1, static_cast<char>('a' + i)));
          c.state = states[static_cast<std::size_t>(i)];
          c.value = values[static_cast<std::size_t>(i)];
          // Now and then a symbolic value.
          if (c.value == 3.0) c.value = make_symbol(t->w.ctx.names.intern("p"));
          guesses = guesses || c.state == kGuess;
        }
      const std::string what = model + " round " + std::to_string(round);
      if (guesses)
        EXPECT_EQ(with.iter.iterative_solve(), without.iter.iterative_solve()) << what;
      else
        EXPECT_EQ(with.w.solver.direct_solve(), without.w.solver.direct_solve()) << what;
      expect_same(with, without, what);
      if (HasFailure()) return;
    }
    EXPECT_EQ(without.w.solver.replayed_solves, 0);
    replayed += with.w.solver.replayed_solves;
    deferred += with.w.solver.deferred_solves;
    repeated += with.w.solver.repeated_solves;
    walks += with.w.solver.replayed_walks;
    given_up += with.w.solver.repeats_given_up;
    differed_models += with.w.solver.recorded_solves > 4 ? 1 : 0;
  }
  // The rounds replay schedules, in many models some replay comes out
  // otherwise than recorded and is solved the long way, and trial
  // evaluations leave steps for the final solve, most of them repeating
  // the replay before them, some of those coming out otherwise; the walks
  // that find the residuals replay too.
  EXPECT_GT(replayed, 2000);
  EXPECT_GT(differed_models, 20);
  EXPECT_GT(deferred, 200);
  EXPECT_GT(repeated, 1000);
  EXPECT_GT(given_up, 20);
  EXPECT_GT(walks, 100);
}

// A break raised while a schedule is replayed ends the solve as the walk
// ends it: aborted, every rule reset, no computed value left.
TEST(Schedule, BreakDuringAReplayAbortsAsTheWalkDoes) {
  SolverWorld w;
  ASSERT_EQ(w.rule("x = 2 * y + 1"), 0);
  ASSERT_EQ(w.rule("z = x * x"), 0);
  w.input("y", 3.0);
  std::atomic<int> flag{0};
  w.solver.break_flag = &flag;
  w.solver.schedule_after = 0;
  const DirectSolver::RowPin pin(w.solver);
  // Walked twice, recorded, replayed.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.solver.direct_solve());
  ASSERT_EQ(w.solver.recorded_solves, 1);
  ASSERT_EQ(w.solver.replayed_solves, 1);
  EXPECT_EQ(w.cell("z").value, 49.0);
  flag = 1;
  EXPECT_FALSE(w.solver.direct_solve());
  EXPECT_EQ(w.solver.last_solver_error, kStatusSolutionAborted);
  EXPECT_EQ(w.status(0), kStatusUnsatisfied);
  EXPECT_EQ(w.status(1), kStatusUnsatisfied);
  EXPECT_FALSE(is_known(&w.cell("x")));
  EXPECT_FALSE(is_known(&w.cell("z")));
}

// A probe that fails in a replay leaves the failing rule's cells unmarked;
// finish_probe() marks them, and the cells and statuses are then those of
// the direct solve, as is the next solve's outcome in both cases.
TEST(Schedule, AProbesFailureMarksItsCellsWhenFinished) {
  SolverWorld probe, plain;
  for (SolverWorld* w : {&probe, &plain}) {
    ASSERT_EQ(w->rule("x = 2 * y + 1"), 0);
    ASSERT_EQ(w->rule("x * x = z"), 0);
    w->input("y", 3.0);
    w->input("z", 50.0);  // 49 would agree
    w->solver.schedule_after = 0;
  }
  const DirectSolver::RowPin pin_probe(probe.solver), pin_plain(plain.solver);
  // Walked twice, recorded, replayed: each time the second rule fails.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(probe.solver.probe_solve());
    probe.solver.finish_probe();
    EXPECT_FALSE(plain.solver.direct_solve());
    testing::expect_same_rules(probe.model, plain.model, "round " + std::to_string(i));
    for (const char* name : {"x", "y", "z"})
      testing::expect_same_cell(&probe.cell(name), &plain.cell(name), name);
    EXPECT_EQ(probe.solver.last_solver_error, plain.solver.last_solver_error);
  }
  EXPECT_GE(probe.solver.replayed_solves, 1);
  // Unfinished, the marks are missing, and the next solve does not mind.
  EXPECT_FALSE(probe.solver.probe_solve());
  EXPECT_EQ(probe.cell("z").state, kInput);
  EXPECT_EQ(probe.solver.last_solver_error, kStatusInconsistent);
  EXPECT_FALSE(plain.solver.direct_solve());
  EXPECT_EQ(plain.cell("z").state, kInputOverdefined);
  for (SolverWorld* w : {&probe, &plain}) w->input("z", 49.0);
  EXPECT_TRUE(probe.solver.direct_solve());
  EXPECT_TRUE(plain.solver.direct_solve());
  testing::expect_same_rules(probe.model, plain.model, "after");
  for (const char* name : {"x", "y", "z"})
    testing::expect_same_cell(&probe.cell(name), &plain.cell(name), name);
}

}  // namespace
}  // namespace calvox
