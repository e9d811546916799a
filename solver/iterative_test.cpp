/*
 * Exercises the Iterative Solver on small models, checking variable states and values, rule
 * statuses, messages, direct solve counts and the report. A test builds a world, enters rules,
 * marks guesses and solves, either through the world's solve(), which picks a solver as the
 * command does, or by calling iterative_solve() directly. The solver writes into the same cells
 * and rule rows that the test reads back, and the world also acts as its screen, so messages
 * arrive in the world's own vectors. The first half covers the plain Newton iteration and the
 * second the extended one, mostly by comparing it with a plain run of the same model.
 */
#include "solver/iterative.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "solver/solver_test_support.h"

namespace calvox {
namespace {

using Assignments = std::vector<std::pair<const char*, double>>;

// Free functions, because the function table takes a plain function and not a member of Evaluator.
void test_sin(Evaluator& ev) { ev.sin(); }
void test_log10(Evaluator& ev) { ev.log10(); }

// A program instance with the Iterative Solver beside the Direct Solver. Its
// screen records what the solvers showed. The Newton iteration alone unless
// the mode says otherwise.
struct IterationWorld : testing::SolverWorld, SolverScreen {
  // Without a separate memory the Iterative Solver draws on the world's own. A test that passes
  // one can starve the Iterative Solver while the rules and the Direct Solver keep their usual
  // room. The SolverWorld base is built before iter, so solver, ctx and memory exist by the time
  // iter takes them.
  explicit IterationWorld(Memory* iteration_memory = nullptr,
                          IterationMode mode = IterationMode::kPlain)
      : iter(solver, ctx.operators, *this, iteration_memory ? iteration_memory : &memory) {
    iter.solving = true;
    iter.mode = mode;
    // Static, so the entries outlive the constructor and every world that registers them.
    static constexpr FunctionEntry kFunctions[] = {
        FunctionEntry::unary("SIN", test_sin),
        FunctionEntry::unary("LOG10", test_log10),
    };
    for (const FunctionEntry& e : kFunctions) ctx.operators.register_function(e);
  }

  bool shows_messages() const override { return shows; }
  // Both vectors grow together, so watched_at_message[i] is the watched value at the moment
  // messages[i] was shown. With nothing watched, 0.0 holds the place.
  void show_message(const TextBuffer& text) override {
    messages.push_back(text.str());
    watched_at_message.push_back(watched ? watched->value : 0.0);
  }
  void redraw_status_line() override {}
  void redraw_variable_sheets() override {}
  void redraw_rule_sheet() override {}
  void mark_solve_needed() override { solve_needed = true; }

  // The assertion leaves just this function: a rule that is refused stops the entry of the later
  // ones, but the calling test runs on.
  void rules(const std::vector<const char*>& texts) {
    for (const char* t : texts) ASSERT_EQ(rule(t), 0) << t;
  }
  // Writes state and value straight into the cell. The state kGuess makes solve() go to the
  // Iterative Solver at once, without a Direct Solver pass before it.
  void guess(const char* name, double v) {
    ValueCell& c = cell(name);
    c.state = kGuess;
    c.value = v;
  }
  // Leaves the cell's state alone, so solve() tries the Direct Solver first and turns to the
  // iteration if the variable is still unknown afterwards.
  void first_guess(const char* name, double v) { ASSERT_TRUE(var(name)->set_first_guess(v)); }

  // The solve command's choice of solvers.
  bool solve() {
    // Must come before the states are looked at: an output of the previous solve would otherwise
    // still count as computed, and its first guess would not be used again.
    ctx.variables.reset_all();
    bool any_guess = false;
    for (int i = 0; i < model.variable_count(); ++i)
      any_guess |= model.variable(i)->cell.state == kGuess;
    if (any_guess) return iter.iterative_solve();
    iter.show_solver_message();
    // The result is held back, because an unknown variable with a first guess sends the model on
    // to the Iterative Solver, whose answer then replaces this one.
    const bool result = solver.direct_solve();
    for (int i = 0; i < model.variable_count(); ++i) {
      const VariableRecord* v = model.variable(i);
      // Relies on the order of the state constants: kUnknown and whatever lies above it count as
      // unsolved. One such variable with a first guess is enough.
      if (v->cell.state >= kUnknown && v->first_guess()) return iter.iterative_solve();
    }
    return result;
  }

  // Every path out of the Iterative Solver puts the equation nodes back.
  void expect_equations_restored() {
    // Looks at all rows, including those that never became residuals. A row without nodes, such as
    // a comment, has no last node to check.
    for (int i = 0; i < model.rule_row_count(); ++i) {
      RuleRow* row = model.rule_row(i);
      EXPECT_EQ(row->residual, nullptr) << "row " << i;
      const Node* last = last_node(row->nodes);
      if (last) {
        EXPECT_NE(last->op, ctx.operators.ops().subtract) << "row " << i;
      }
    }
    // Outside an iteration the number reads -1, after success and failure alike.
    EXPECT_EQ(iter.iteration_number(), -1);
  }

  std::vector<int> statuses() {
    std::vector<int> s;
    for (int i = 0; i < model.rule_row_count(); ++i) s.push_back(status(i));
    return s;
  }

  IterativeSolver iter;
  std::vector<std::string> messages;
  const ValueCell* watched = nullptr;  // its value is recorded with every message
  std::vector<double> watched_at_message;
  bool solve_needed = false;
  bool shows = true;  // what shows_messages() answers
};

// Works on ResidualNodes alone, with no solver. Converting changes the last node of a row in place
// from an equation to a subtraction, so its result is left side minus right side, and the row's
// residual pointer marks it as converted.
TEST(ResidualNodes, RestoreAndTheEndPutEveryEquationBack) {
  testing::SolverWorld w;
  for (const char* t : {"x = 1", "(a, b) = (1, 2)", "\" a comment", "y = 2"})
    ASSERT_EQ(w.rule(t), 0) << t;
  const OperatorTable::Operators& ops = w.ctx.operators.ops();
  RuleRow& real = *w.model.rule_row(0);
  RuleRow& complex = *w.model.rule_row(1);
  RuleRow& comment = *w.model.rule_row(2);
  // Taken before the conversion, so that the later checks show it is the same node that changes
  // its operator and changes back, not a replacement.
  Node* eq = last_node(real.nodes);
  Node* c_eq = last_node(complex.nodes);
  auto expect_equations = [&] {
    EXPECT_EQ(eq->op, ops.equation);
    EXPECT_EQ(c_eq->op, ops.c_equation);
    for (int i = 0; i < w.model.rule_row_count(); ++i)
      EXPECT_EQ(w.model.rule_row(i)->residual, nullptr) << i;
  };
  // Declared outside the block, so it is still alive when the guard's destructor runs at the
  // closing brace.
  std::vector<RuleRow*> converted;  // the room the solver lends
  {
    ResidualNodes residuals(ops, converted);
    // The return value is the number of residuals gained: 1 for a real equation, 2 for a complex
    // one and 0 for a comment. The solver needs as many residuals as it has guesses, so a complex
    // rule counts double.
    EXPECT_EQ(residuals.convert(real), 1);
    EXPECT_EQ(residuals.convert(complex), 2);
    EXPECT_EQ(residuals.convert(comment), 0);
    EXPECT_EQ(real.residual, eq);
    EXPECT_EQ(eq->op, ops.subtract);
    EXPECT_EQ(eq->result->state, kResidual);
    EXPECT_EQ(complex.residual, c_eq);
    EXPECT_EQ(c_eq->op, ops.c_subtract);
    // The second residual of a complex equation sits in the node's extra cell, which has to be
    // marked as well.
    EXPECT_EQ(c_eq->extra_cell()->state, kResidual);
    EXPECT_EQ(comment.residual, nullptr);
    EXPECT_EQ(last_node(w.model.rule_row(3)->nodes)->op, ops.equation);  // not converted

    residuals.restore();
    expect_equations();
    residuals.restore();  // nothing left to do
    expect_equations();

    // Converting again after a restore shows that the guard can be reused, and gives the
    // destructor something to put back.
    EXPECT_EQ(residuals.convert(real), 1);
    EXPECT_EQ(residuals.convert(complex), 2);
  }
  expect_equations();  // the end of the guard put them back
}

// One model with its expected outcome. The statuses stand in the order in which the rules are
// entered, and outputs stays empty for the solves that fail.
struct Case {
  const char* what;
  std::vector<const char*> rules;
  Assignments inputs;
  Assignments guesses;        // status G
  Assignments first_guesses;  // unknown variables with a first guess
  bool result;                // the solve succeeded
  Assignments outputs;        // expected computed values (state kComputed)
  std::vector<int> statuses;  // expected rule statuses
};

TEST(IterativeSolver, Outcomes) {
  // In the restart case x = 1 leads to x = 11, where the IF rule says y = 3 but the third rule
  // says y = 7. In the last case the root can be checked by hand: g = -1.5 gives c = -3, then 9 -
  // 4 = 5 and -4 * -1.5 = 6. Its first rule has to wait for c, which the second rule supplies from
  // g.
  const Case cases[] = {
      {"linear pair from a first guess: the second rule becomes the residual",
       {"x + y = 10", "x - y = 2"},
       {},
       {},
       {{"y", 1}},
       true,
       {{"x", 6}, {"y", 4}},
       {kStatusSatisfied, kStatusSatisfied}},
      {"a G variable the Direct Solver can compute ends as an output",
       {"x = 2 * a"},
       {{"a", 3}},
       {{"x", 100}},
       {},
       true,
       {{"x", 6}},
       {kStatusSatisfied}},
      {"guesses that already satisfy every rule",
       {"x + y = 10", "x - y = 2"},
       {},
       {{"x", 6}, {"y", 4}},
       {},
       true,
       {{"x", 6}, {"y", 4}},
       {kStatusSatisfied, kStatusSatisfied}},
      {"two guesses for one inconsistent rule",
       {"x + y = 10"},
       {},
       {{"x", 1}, {"y", 1}},
       {},
       false,
       {},
       {kStatusTooManyGuesses}},
      {"dependent residuals give a singular Jacobian",
       {"x + y = 10", "y + x = 10"},
       {},
       {{"x", 1}, {"y", 1}},
       {},
       false,
       {},
       {kStatusDependencyError, kStatusDependencyError}},
      {"a rule that is not a residual turns inconsistent: restart, then converge",
       {"x * x = 49", "IF x > 5 THEN y = 3", "y = x - 4"},
       {},
       {{"x", 1}},
       {},
       true,
       {{"x", 7}, {"y", 3}},
       {kStatusSatisfied, kStatusSatisfied, kStatusSatisfied}},
      {"no real solution: 10 iterations, then the final solve fails and all is reset",
       {"x * x = -1"},
       {},
       {{"x", 1}},
       {},
       false,
       {},
       {kStatusUnsatisfied}},
      {"a trial evaluation fails with an argument error",
       {"x * x * x = -1000", "y = SQRT(x)"},
       {},
       {{"x", 1}},
       {},
       false,
       {},
       {kStatusUnsatisfied, kStatusSqrtError}},
      {"the evaluation with residuals fails at the guesses and after perturbing",
       {"x * x = 4", "y = SQRT(x)"},
       {},
       {{"x", -9}},
       {},
       false,
       {},
       {kStatusUnsatisfied, kStatusSqrtError}},
      {"a rule fails in the test without guesses",
       {"x + y = 10", "a * 0 = 5"},
       {},
       {{"y", 1}},
       {},
       false,
       {},
       {kStatusUnsatisfied, kStatusDivisionByZero}},
      {"the first rule becomes a residual in a later sweep than the last",
       {"c * c + x = 5", "c = 2 * g", "x * g = 6"},
       {},
       {{"x", -3}, {"g", -1}},
       {},
       true,
       {{"x", -4}, {"g", -1.5}, {"c", -3}},
       {kStatusSatisfied, kStatusSatisfied, kStatusSatisfied}},
  };
  // What a solve leaves: every cell to the bit, the statuses, the report.
  struct Left {
    bool result;
    // Values are kept as bit patterns, so a NaN equals itself and 0.0 differs from -0.0, which a
    // comparison of doubles would get wrong here.
    std::vector<std::pair<std::int16_t, std::uint64_t>> cells;
    std::vector<int> statuses;
    IterationEnd reason;
    int iterations;
    long direct_solves;
    bool operator==(const Left&) const = default;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Left seen{};
    // Unseen sheets (a table's rows) put off the rules' reset and draw
    // nothing, and change nothing else.
    for (const bool unseen : {false, true}) {
      SCOPED_TRACE(unseen ? "sheets unseen" : "sheets seen");
      IterationWorld w;
      w.iter.sheets_unseen = unseen;
      w.rules(c.rules);
      for (auto [name, v] : c.inputs) w.input(name, v);
      for (auto [name, v] : c.guesses) w.guess(name, v);
      for (auto [name, v] : c.first_guesses) w.first_guess(name, v);
      Left left{};
      left.result = w.solve();
      EXPECT_EQ(left.result, c.result);
      for (auto [name, v] : c.outputs) {
        EXPECT_EQ(w.cell(name).state, kComputed) << name;
        // The relative part scales with the root, and the small absolute part keeps the bound
        // above zero for an expected value of 0.
        EXPECT_NEAR(w.cell(name).value, v, 1e-6 * std::fabs(v) + 1e-9) << name;
      }
      left.statuses = w.statuses();
      EXPECT_EQ(left.statuses, c.statuses);
      w.expect_equations_restored();
      // Checked for failed solves as well as successful ones.
      EXPECT_TRUE(w.solve_needed);
      for (int i = 0; i < w.model.variable_count(); ++i)
        if (const VariableRecord* v = w.model.variable(i))
          left.cells.emplace_back(v->cell.state, std::bit_cast<std::uint64_t>(v->cell.value));
      left.reason = w.iter.report.reason;
      left.iterations = w.iter.report.iterations;
      left.direct_solves = w.iter.direct_solves();
      if (unseen)
        EXPECT_TRUE(left == seen);
      else
        seen = left;
    }
  }
}

TEST(IterativeSolver, LinearPairTakesTwoIterationsOfTwoDirectSolvesEach) {
  IterationWorld w;
  w.rules({"x + y = 10", "x - y = 2"});
  w.first_guess("y", 1);
  ASSERT_TRUE(w.solve());
  // At y = 1 the Direct Solver gives x = 9 and the residual 9 - 1 - 2 = 6;
  // the Newton step is exact, so the second iteration finds the residual 0
  // and an unchanged guess.
  const std::vector<std::string> expected = {"Direct Solver", "Iterative Solver", "Iteration: 1",
                                             "Iteration: 2, Convergence: 15.607"};
  // In terms of y the residual is 8 - 2 * y, so the slope is -2 and the step from 1 is 6 / 2 = 3,
  // giving y = 4. The figure in the message of iteration 2 belongs to the residual found in
  // iteration 1: ln(6 / 1e-6) = 15.607.
  EXPECT_EQ(w.messages, expected);
  // One direct solve to spread the first guess, the test without guesses, the
  // try with them, 2 x (1 + 1) for the iterations and the final one.
  EXPECT_EQ(w.iter.direct_solves(), 1 + 1 + 1 + 4 + 1);
}

TEST(IterativeSolver, ConvergenceValueIsLnOfLargestResidualOverTolerance) {
  // At y = 4.0005 the Direct Solver gives x = 5.9995 and the residual
  // x - y - 2 = -0.001: ln(1000).
  IterationWorld w;
  w.rules({"x + y = 10", "x - y = 2"});
  // A status G guess goes straight to the iteration, so there is no "Direct Solver" message and
  // index 2 below is the second iteration. The residual is negative, and the figure is taken from
  // its size.
  w.guess("y", 4.0005);
  ASSERT_TRUE(w.solve());
  ASSERT_GE(w.messages.size(), 3u);
  EXPECT_EQ(w.messages[2], "Iteration: 2, Convergence: 6.9078");
}

// A step is cut to ten times the size of the guess, or to 10 when the guess is 0, and a cut step
// takes the sign of the guess rather than its own. For x * x = 204 at 2 the residual is -200 and
// the slope 4, so Newton asks for a move of 50; the limit is 10 * 2 = 20 and x becomes 22.
TEST(IterativeSolver, StepControl) {
  // The guess after the first Newton step, seen at the second iteration.
  const struct {
    const char* what;
    const char* rule;
    double guess;
    double after_first_step;
  } cases[] = {
      // From 0 the finite-difference step is 1e-5; the huge step is cut to +10.
      {"guess 0, step above 10", "x * x * x = 1000", 0, 10},
      {"guess 0, step below -10: still +10", "x * x * x = -1000", 0, 10},
      {"guess 2, step about -50: ten times the guess, its own sign", "x * x = 204", 2, 22},
      // The residual ignores x: the zero derivative becomes 1e-5 (no
      // dependency error), the step 1e5 is cut to 10 x 3.
      {"a residual that does not move", "x - x = 1", 3, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IterationWorld w;
    w.rules({c.rule});
    w.guess("x", c.guess);
    w.watched = &w.cell("x");
    // The result is ignored because not all of these models have a solution: x - x = 1 has none.
    w.solve();
    ASSERT_GE(w.messages.size(), 3u);
    EXPECT_EQ(w.messages[2].rfind("Iteration: 2", 0), 0u);
    // The message of an iteration is shown before its step is taken, so index 1 still sees the
    // starting guess and index 2 sees the value after one step. The comparison is exact, since a
    // cut step is simple arithmetic on these numbers.
    EXPECT_EQ(w.watched_at_message[1], c.guess);
    EXPECT_EQ(w.watched_at_message[2], c.after_first_step);
  }
}

TEST(IterativeSolver, StopsAfterTenIterations) {
  IterationWorld w;
  w.rules({"x - x = 1"});
  w.guess("x", 3);
  EXPECT_FALSE(w.solve());
  ASSERT_EQ(w.messages.size(), 11u);  // "Iterative Solver", then iterations 1 .. 10
  EXPECT_EQ(w.messages.back().rfind("Iteration: 10, Convergence: ", 0), 0u);
  // The test without guesses and the try with them make 2. Ten iterations follow, with one solve
  // at the guess and one with x perturbed, and then the final solve. There is no solve to spread a
  // first guess, because x has status G.
  EXPECT_EQ(w.iter.direct_solves(), 2 + 10 * 2 + 1);
  EXPECT_EQ(w.status(0), kStatusUnsatisfied);  // the final solve failed: all reset
  EXPECT_EQ(w.cell("x").state, kGuess);        // the guess keeps its last trial value
  // A cut step multiplies x by 11: 3, 33, 363, 3993, 43923. From there ten times the guess exceeds
  // the step of 1e5, so growth slows, but x must still have moved beyond 3 * 11^4.
  EXPECT_GT(w.cell("x").value, 3 * std::pow(11.0, 4));
  w.expect_equations_restored();
}

TEST(IterativeSolver, RestartKeepsCountingIterations) {
  IterationWorld w;
  w.rules({"x * x = 49", "IF x > 5 THEN y = 3", "y = x - 4"});
  // At x = 1 the residual is -48 and the slope 2, so Newton asks for a move of 24, which is cut to
  // 10. That is how x reaches 11, past the threshold of the IF rule.
  w.guess("x", 1);
  ASSERT_TRUE(w.solve());
  // Iteration 1 moves x to 11, iteration 2 finds the third rule inconsistent
  // and restarts; the next start's first message has no convergence figure.
  ASSERT_GE(w.messages.size(), 4u);
  EXPECT_EQ(w.messages[1], "Iteration: 1");
  EXPECT_EQ(w.messages[2].rfind("Iteration: 2, Convergence: ", 0), 0u);
  // The count runs on across the restart, so a model that keeps restarting still reaches the
  // limit.
  EXPECT_EQ(w.messages[3], "Iteration: 3");
}

TEST(IterativeSolver, BreakKeyStopsAtEveryStage) {
  const std::vector<const char*> rules = {"x * x + y = 20", "x - y * y = 1"};
  // How often an undisturbed run polls the break test.
  int total = 0;
  {
    IterationWorld w;
    w.rules(rules);
    w.guess("x", 1);
    w.guess("y", 1);
    // Counts the polls and answers false each time, as the count never falls below zero.
    w.solver.break_pending = [&] { return ++total < 0; };
    ASSERT_TRUE(w.iter.iterative_solve());
    // With two guesses an iteration costs three direct solves, so two iterations already make 2 +
    // 2 * 3 + 1 = 9.
    ASSERT_GT(w.iter.direct_solves(), 8);  // several iterations
  }
  // The break key pressed before anything, during set up, in the iterations
  // and during the final solve: each run stops, resets the rules, keeps the
  // guesses as guesses and restores the equations.
  for (int polls : {0, 3, total / 4, total / 2, total - 2}) {
    SCOPED_TRACE(polls);
    IterationWorld w;
    w.rules(rules);
    w.guess("x", 1);
    w.guess("y", 1);
    int count = 0;
    // Once the count passes the limit the answer stays true, like a key held down, so a poll made
    // while the solver unwinds sees the break too.
    w.solver.break_pending = [&] { return ++count > polls; };
    EXPECT_FALSE(w.iter.iterative_solve());
    EXPECT_EQ(w.statuses(), (std::vector<int>{kStatusUnsatisfied, kStatusUnsatisfied}));
    EXPECT_EQ(w.cell("x").state, kGuess);
    EXPECT_EQ(w.cell("y").state, kGuess);
    w.expect_equations_restored();
  }
}

TEST(IterativeSolver, OutOfMemoryForTheResidualArrays) {
  // Room for the record with one guess but not for the residuals and matrix.
  Memory small(IterativeSolver::kRecordBytes + IterativeSolver::kGuessBytes + 8);
  IterationWorld w(&small);
  w.rules({"x * x = 49"});
  w.guess("x", 1);
  EXPECT_FALSE(w.solve());
  EXPECT_EQ(w.status(0), kStatusOutOfMemory);
  // The record that did fit must be given back on the failure path.
  EXPECT_EQ(small.used(), 0u);
  w.expect_equations_restored();

  // With no room at all the record itself cannot be had. Here just the failure and the restored
  // equations are checked, not the status.
  Memory none(0);
  IterationWorld v(&none);
  v.rules({"x * x = 49"});
  v.guess("x", 1);
  EXPECT_FALSE(v.solve());
  v.expect_equations_restored();
}

TEST(IterativeSolver, NoGuessAtAllFailsQuietly) {
  IterationWorld w;
  w.rules({"x + y = 10", "x - y = 2"});
  // Called directly, because the world's solve() would stop after the Direct Solver when no
  // variable has a guess of either kind.
  EXPECT_FALSE(w.iter.iterative_solve());
  EXPECT_EQ(w.statuses(), (std::vector<int>{kStatusUnsatisfied, kStatusUnsatisfied}));
  w.expect_equations_restored();
}

TEST(IterativeSolver, MessageIsShownOnlyWhileSolving) {
  IterationWorld w;
  // Undoes what the constructor set, and has to happen before the solve.
  w.iter.solving = false;
  w.rules({"x + y = 10", "x - y = 2"});
  w.guess("y", 1);
  EXPECT_TRUE(w.iter.iterative_solve());
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(w.iter.message().length(), 0u);
}

// A screen that shows no messages gets none, and the solve is the same to the
// bit: the message is only ever read, never part of the iteration.
TEST(IterativeSolver, MessageIsBuiltOnlyForAScreenThatShowsIt) {
  const std::vector<std::vector<const char*>> models = {
      {"x^2 + y^2 = 25", "x * y = 12"},  // several iterations
      {"x * x = 49"},                    // converges
      {"x^2 = -4"},                      // never converges
      {"x * y = 1", "x * y = 2"},        // fails
  };
  for (const auto& rules : models) {
    SCOPED_TRACE(rules.front());
    struct Outcome {
      bool ok;
      std::vector<int> statuses;
      double x;
      long solves;
    };
    std::vector<Outcome> outcomes;
    for (bool shows : {true, false}) {
      IterationWorld w;
      w.shows = shows;
      w.rules(rules);
      w.guess("x", 5);
      // Gives a model as many guesses as it has rules. The models with one rule have no y.
      if (rules.size() > 1) w.guess("y", 2);
      const bool ok = w.iter.iterative_solve();
      outcomes.push_back({ok, w.statuses(), w.cell("x").value, w.iter.direct_solves()});
      EXPECT_EQ(w.messages.empty(), !shows);
      if (!shows) {
        EXPECT_EQ(w.iter.message().length(), 0u);
      }
    }
    EXPECT_EQ(outcomes[0].ok, outcomes[1].ok);
    EXPECT_EQ(outcomes[0].statuses, outcomes[1].statuses);
    // Compares the bits, as == would accept 0.0 for -0.0 and reject two equal NaNs.
    EXPECT_EQ(std::memcmp(&outcomes[0].x, &outcomes[1].x, sizeof(double)), 0);
    EXPECT_EQ(outcomes[0].solves, outcomes[1].solves);
  }
}

TEST(IterativeSolver, SolvesAgainFromTheFirstGuessAfterSuccess) {
  // After a successful run the guessed variable is an output; the next solve
  // clears it and starts again from its first guess, with the same result.
  IterationWorld w;
  w.rules({"x * x = 2 * y", "x + y = 4"});
  w.first_guess("x", 1);
  ASSERT_TRUE(w.solve());
  // Copied out, because the next solve clears the cell and computes it anew.
  const double x = w.cell("x").value;
  // Putting y = 4 - x into the first rule gives x * x = 2 * (4 - x), which checks the root without
  // naming it: both 2 and -4 satisfy it.
  EXPECT_NEAR(x * x, 2 * (4 - x), 1e-5);
  ASSERT_TRUE(w.solve());
  // Exact equality is meant: the same start has to lead through the same arithmetic, with nothing
  // carried over from the first run.
  EXPECT_EQ(w.cell("x").value, x);
}

// ---- The extended iteration -----------------------------------------------------

// The sheets after a solve: every variable's state and value bits, every
// rule's status.
struct Outcome {
  bool result = false;
  std::vector<std::pair<int, double>> cells;
  std::vector<int> statuses;
  // Compares value bits, so a cell left as NaN matches another with the same bits. The sizes are
  // compared first, which keeps the index valid for both vectors.
  bool operator==(const Outcome& o) const {
    if (result != o.result || statuses != o.statuses || cells.size() != o.cells.size())
      return false;
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (cells[i].first != o.cells[i].first ||
          std::memcmp(&cells[i].second, &o.cells[i].second, sizeof(double)) != 0)
        return false;
    return true;
  }
};

// A model without expectations, so that one definition can be run in both modes and the outcomes
// compared.
struct ModelCase {
  const char* what;
  std::vector<const char*> rules;
  Assignments inputs;
  Assignments guesses;
  Assignments first_guesses;
};

// Expects a fresh world, since the rules are added to whatever it already holds. The caller keeps
// the world and can read the report and single cells afterwards.
Outcome solve_case(IterationWorld& w, const ModelCase& c) {
  w.rules(c.rules);
  for (auto [name, v] : c.inputs) w.input(name, v);
  for (auto [name, v] : c.guesses) w.guess(name, v);
  for (auto [name, v] : c.first_guesses) w.first_guess(name, v);
  Outcome out;
  out.result = w.solve();
  for (int i = 0; i < w.model.variable_count(); ++i)
    out.cells.emplace_back(w.model.variable(i)->cell.state, w.model.variable(i)->cell.value);
  out.statuses = w.statuses();
  return out;
}

const ModelCase kKepler99{"Kepler at e = 0.99 from 1.5",
                          {"M = E - e * SIN(E)"},
                          {{"M", 0.1}, {"e", 0.99}},
                          {{"E", 1.5}},
                          {}};
// The model has four real roots, (4, 3), (3, 4) and their negatives. The test that uses it expects
// the first.
const ModelCase kFarPair{"a 2 x 2 system from far guesses",
                         {"x * x + y * y = 25", "x * y = 12"},
                         {},
                         {{"x", 3000}, {"y", -1}},
                         {}};
// The last two rules are squares, so their derivatives vanish at the root 0 and the Jacobian is
// singular there. Newton's usual fast convergence is lost near such a root.
const ModelCase kPowell{
    "Powell's singular function from 10 x0",
    {"x1 + 10 * x2 = 0", "SQRT(5) * (x3 - x4) = 0", "(x2 - 2 * x3) * (x2 - 2 * x3) = 0",
     "SQRT(10) * (x1 - x4) * (x1 - x4) = 0"},
    {},
    {{"x1", 30}, {"x2", -10}, {"x3", 0}, {"x4", 10}},
    {}};
// The Newton step from 1 lands at a negative f, where SQRT fails.
const ModelCase kColebrook{"Colebrook at Re = 1e8 from a guess that leaves the domain",
                           {"1 / SQRT(f) = -2 * LOG10(r / 3.7 + 2.51 / (Re * SQRT(f)))"},
                           {{"r", 1e-4}, {"Re", 1e8}},
                           {},
                           {{"f", 1}}};
// Newton's steps run away from the root 0.5 to ever larger negative x.
const ModelCase kDiverging{"diverging", {"x / (x * x) = 2"}, {}, {{"x", 3}}, {}};
// Putting the second rule into the first gives 2 * x * x = -1, which no real x satisfies. The
// residual never gets smaller than 1 in size, its value at x = 0.
const ModelCase kNoRoot{
    "a system with no root", {"x * x + y = -1", "y = x * x"}, {}, {{"x", 3}}, {}};

TEST(ExtendedIteration, SolvesWhereNewtonGivesUp) {
  const struct {
    const ModelCase& model;
    Assignments roots;
    bool newton_solves;
    IterationStage found_by;
  } cases[] = {
      {kKepler99, {{"E", 0.8316604237910567625}}, true, IterationStage::kNewton},
      {kFarPair, {{"x", 4}, {"y", 3}}, false, IterationStage::kSafeguardedNewton},
      {kPowell,
       {{"x1", 0}, {"x2", 0}, {"x3", 0}, {"x4", 0}},
       false,
       IterationStage::kSafeguardedNewton},
      {kColebrook, {{"f", 0.0120079}}, false, IterationStage::kSafeguardedNewton},
      {kDiverging, {{"x", 0.5}}, false, IterationStage::kDogleg},
  };
  // Each model runs first in plain mode, to show whether Newton manages alone, and then in a
  // second world in extended mode. In the diverging model a Newton step takes x to 2 * x - 2 * x *
  // x, so 3 goes to -12, away from the root.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.what);
    {
      IterationWorld w;
      EXPECT_EQ(solve_case(w, c.model).result, c.newton_solves);
      EXPECT_EQ(w.iter.report.reason == IterationEnd::kConverged, c.newton_solves);
      EXPECT_EQ(w.iter.report.mode, IterationMode::kPlain);
      // In plain mode Newton's ending is the report's main reason. The separate Newton reason is
      // filled in when the extended methods have taken over.
      EXPECT_EQ(w.iter.report.newton_reason, IterationEnd::kNotRun);
    }
    IterationWorld w(nullptr, IterationMode::kExtended);
    const Outcome out = solve_case(w, c.model);
    EXPECT_TRUE(out.result);
    const IterationReport& r = w.iter.report;
    EXPECT_EQ(r.mode, IterationMode::kExtended);
    EXPECT_EQ(r.reason, IterationEnd::kConverged);
    EXPECT_EQ(r.found_by, c.found_by);
    EXPECT_EQ(r.newton_reason == IterationEnd::kNotRun, c.newton_solves);
    EXPECT_LE(r.largest_residual, kAbsoluteTolerance);
    // The sum of the limits of the three phases: ten Newton iterations, the budget of the extended
    // methods and the polishing.
    EXPECT_LT(r.iterations,
              10 + ExtendedIteration::kIterationBudget + IterativeSolver::kPolishLimit);
    for (auto [name, v] : c.roots) {
      EXPECT_EQ(w.cell(name).state, kComputed) << name;
      // Looser than elsewhere because of the squared rules: a residual of 1e-6 in a square limits
      // what is squared to no better than 1e-3. The absolute part also serves the roots at 0.
      EXPECT_NEAR(w.cell(name).value, v, 1e-3 * std::fabs(v) + 1e-3) << name;
    }
    // Round brackets build one satisfied status per rule; braces would make a list of two numbers.
    EXPECT_EQ(w.statuses(), std::vector<int>(c.model.rules.size(), kStatusSatisfied));
    w.expect_equations_restored();
  }
}

TEST(ExtendedIteration, PolishedValuesAreAccurateToRounding) {
  // Kepler at e = 0.97, M = 47 degrees: E = 101.46746615930156988556... degrees.
  const double root = 101.46746615930156988556;
  const ModelCase kepler{"",
                         {"M = E - e * 57.295779513082321 * SIN(E / 57.295779513082321)"},
                         {{"M", 47}, {"e", 0.97}},
                         {},
                         {{"E", 1.5}}};
  IterationWorld plain;
  ASSERT_TRUE(solve_case(plain, kepler).result);
  IterationWorld w(nullptr, IterationMode::kExtended);
  ASSERT_TRUE(solve_case(w, kepler).result);
  const double e = w.cell("E").value;
  // Four rounding units at a root near 101 come to about 9e-14. The plain run must miss by more
  // than 1e-13, so the two checks together show that the polishing makes the difference.
  EXPECT_NEAR(e, root, 4 * std::numeric_limits<double>::epsilon() * root);
  EXPECT_GT(std::fabs(plain.cell("E").value - root), 1e-13);  // only what the 1e-6 test gives
  // The method that found the root and the last stage that ran are recorded separately, so
  // polishing does not hide that Newton succeeded.
  EXPECT_EQ(w.iter.report.found_by, IterationStage::kNewton);
  EXPECT_EQ(w.iter.report.stage, IterationStage::kPolish);
  EXPECT_GE(w.iter.report.polish_iterations, 1);
  EXPECT_LE(w.iter.report.polish_iterations, IterativeSolver::kPolishLimit);
  // Each polishing iteration costs one direct solve per guess and one.
  EXPECT_EQ(w.iter.direct_solves() - plain.iter.direct_solves(),
            2 * w.iter.report.polish_iterations);
}

TEST(ExtendedIteration, WhereEverythingFailsTheSheetsAreWhatNewtonLeft) {
  // The two SQRT models have no solution either: the first rule forces x = -10 in one and x = 2 or
  // -2 in the other, where the argument of SQRT is negative.
  const ModelCase cases[] = {
      kNoRoot,
      {"no root: the limit", {"x * x = -1"}, {}, {{"x", 1}}, {}},
      {"no root from first guesses", {"x * x + y = -1", "y = x * x"}, {}, {}, {{"x", 3}}},
      {"a trial evaluation fails", {"x * x * x = -1000", "y = SQRT(x)"}, {}, {{"x", 1}}, {}},
      {"a Jacobian column fails", {"x * x = 4", "y = SQRT(x - 3)"}, {}, {{"x", 3.00001}}, {}},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    IterationWorld plain;
    const Outcome newton = solve_case(plain, c);
    IterationWorld w(nullptr, IterationMode::kExtended);
    const Outcome extended = solve_case(w, c);
    EXPECT_FALSE(extended.result);
    // A failed extended attempt must leave no trace on the sheets: states, value bits and statuses
    // have to equal those of the plain run, even though more trial points were evaluated.
    EXPECT_TRUE(extended == newton);
    const IterationReport& r = w.iter.report;
    // Newton's ending moves to its own fields, while the main reason and the iteration total
    // describe the whole run. The failed rule stays the one Newton met.
    EXPECT_EQ(r.newton_reason, plain.iter.report.reason);
    EXPECT_EQ(r.newton_iterations, plain.iter.report.iterations);
    EXPECT_EQ(r.failed_rule, plain.iter.report.failed_rule);
    EXPECT_TRUE(r.reason == IterationEnd::kNoProgress || r.reason == IterationEnd::kLimit);
    EXPECT_GT(r.iterations, plain.iter.report.iterations);
    EXPECT_GT(r.largest_residual, kAbsoluteTolerance);
    w.expect_equations_restored();
  }
}

// The failed rule is counted from 1, with 0 for none: the SQRT rule is the second and reports 2.
// In these cases going on is offered after the limit or divergence from a status G guess, but not
// from a first guess and not after the other endings.
TEST(ExtendedIteration, ReportsWhyNewtonEnded) {
  const struct {
    ModelCase model;
    IterationEnd reason;
    int failed_rule;
    bool can_go_on;
  } cases[] = {
      {kNoRoot, IterationEnd::kLimit, 0, true},
      {{"first guesses do not go on", {"x * x = -1"}, {}, {}, {{"x", 1}}},
       IterationEnd::kLimit,
       0,
       false},
      {kDiverging, IterationEnd::kDiverging, 0, true},
      {{"singular", {"x + y = 10", "y + x = 10"}, {}, {{"x", 1}, {"y", 1}}, {}},
       IterationEnd::kSingular,
       0,
       false},
      {{"evaluation failed", {"x * x * x = -1000", "y = SQRT(x)"}, {}, {{"x", 1}}, {}},
       IterationEnd::kEvaluationFailed,
       2,
       false},
      {{"too many guesses", {"x + y = 10"}, {}, {{"x", 1}, {"y", 1}}, {}},
       IterationEnd::kTooManyGuesses,
       0,
       false},
      {{"converged", {"x + y = 10", "x - y = 2"}, {}, {{"y", 1}}, {}},
       IterationEnd::kConverged,
       0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.what);
    IterationWorld w;
    solve_case(w, c.model);
    const IterationReport& r = w.iter.report;
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.failed_rule, c.failed_rule);
    EXPECT_EQ(r.can_go_on, c.can_go_on);
    if (c.reason == IterationEnd::kSingular) {
      // Variables are named by index, here 0 and 1 for x and y, with one value for each.
      EXPECT_EQ(r.guess_variables, (std::vector<int>{0, 1}));
      EXPECT_EQ(r.guess_values.size(), 2u);
    }
  }
  IterationWorld w;
  solve_case(w, {"", {"x * x = -1"}, {}, {{"x", 1}}, {}});
  EXPECT_EQ(w.iter.report.iterations, 10);
  EXPECT_EQ(w.iter.report.stage, IterationStage::kNewton);
  // The residual is x * x + 1, at least 1 for any real x, so this bound holds wherever the
  // iteration stops.
  EXPECT_GE(w.iter.report.largest_residual, 1.0);
}

TEST(ExtendedIteration, BreakKeyDuringTheExtendedMethods) {
  // An undisturbed Newton iteration of the model polls this often.
  int newton_polls = 0;
  {
    IterationWorld w;
    w.solver.break_pending = [&] { return ++newton_polls < 0; };
    solve_case(w, kNoRoot);
  }
  // The extended run begins with the same Newton iteration, so a break later than its poll count
  // falls into the methods that follow. The model has no root, so no early success can end the run
  // before the break comes.
  for (int extra : {1, 50, 2000}) {
    SCOPED_TRACE(extra);
    IterationWorld w(nullptr, IterationMode::kExtended);
    int polls = 0;
    w.solver.break_pending = [&] { return ++polls > newton_polls + extra; };
    const Outcome out = solve_case(w, kNoRoot);
    EXPECT_FALSE(out.result);
    // The break has to be reported as such, and not as a lack of progress or a limit reached.
    EXPECT_EQ(w.iter.report.reason, IterationEnd::kBreak);
    EXPECT_EQ(w.statuses(), (std::vector<int>{kStatusUnsatisfied, kStatusUnsatisfied}));
    EXPECT_EQ(w.cell("x").state, kGuess);
    w.expect_equations_restored();
  }
}

}  // namespace
}  // namespace calvox
