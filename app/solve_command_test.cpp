/*
 * Types rules and values into the sheets of a ModelWorld, runs the solve command on them and
 * checks states, values, messages, beeps and the solve-needed flag. The fixture is also the
 * SolverScreen its Iterative Solver reports to, so the order of the recorded messages shows which
 * solvers ran. The first tests cover direct solves and guesses given by the user; the later ones
 * cover guesses the command chooses itself in extended mode. Tests that go through a table of
 * models build a new world for each case, so no variable or rule carries over.
 */
#include "app/solve_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sheets/model_test_world.h"
#include "solver/iterative.h"

namespace calvox {
namespace {

using testing::ModelWorld;

class SolveCommandTest : public ::testing::Test, public SolverScreen {
 protected:
  bool shows_messages() const override { return true; }
  // Keeps each solver message in order and also puts it on the message line of w, where a later
  // message replaces it. The solvers of a FreshModel report here too, not to their own world.
  void show_message(const TextBuffer& text) override {
    messages.push_back(text.str());
    w.message.show_info_buffer(text);
  }
  void redraw_status_line() override {}
  void redraw_variable_sheets() override { w.model.redraw_variable_sheets(); }
  void redraw_rule_sheet() override { w.model.redraw_rule_sheet(); }
  void mark_solve_needed() override { w.solve_needed = true; }

  // Adds the rule below the last one in use. enter() gives an empty string on success and
  // otherwise the reason. A failed ASSERT leaves just this helper; the test itself runs on.
  void rule(const char* text) {
    ASSERT_EQ(w.enter('r', last_row(w.ws.sheets.rule_sheet()) + 1, 'r', text), "") << text;
  }
  // The variable needs a row on the sheet already, so the rules that mention it are entered first.
  // An empty text for 'i' takes the input away again.
  void field(const char* name, char letter, const char* text) {
    const int row = index_of_row(w.ws.sheets.variable_sheet().rows, w.var(name));
    ASSERT_GE(row, 0) << name;
    ASSERT_EQ(w.enter('v', row, letter, text), "") << name;
  }
  // Written straight to the record, past the sheet. The cell's state stays as it was, so the
  // command does not count the variable as a guess.
  void first_guess(const char* name, double g) { w.var(name)->set_first_guess(g); }
  double value(const char* name) { return w.var(name)->cell.value; }
  std::int16_t state(const char* name) { return w.var(name)->cell.state; }

  // Declared first because the solver and the command below are built on its parts, and so
  // destroyed last.
  ModelWorld w;
  IterativeSolver iterative{w.direct, w.compiler.operators, *this, &w.memory};
  SolveCommand command{iterative, w.compiler.variables, w.model, w.keyboard, w.screen,
                       w.message, w.solve_needed};
  std::vector<std::string> messages;
};

TEST_F(SolveCommandTest, DirectSolveBothWays) {
  rule("x = 2*y + 1");
  field("y", 'i', "3");
  EXPECT_TRUE(w.solve_needed);
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(messages, (std::vector<std::string>{"Direct Solver"}));
  EXPECT_EQ(state("x"), kComputed);
  EXPECT_EQ(value("x"), 7.0);
  EXPECT_EQ(w.backend.beeps, 0);
  // The other way round: the old output is cleared before the solve.
  field("x", 'i', "7");
  field("y", 'i', "");
  // x is now given and y blank, so the same rule runs backwards: (7 - 1) / 2 = 3.
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(state("y"), kComputed);
  EXPECT_EQ(value("y"), 3.0);
  EXPECT_EQ(state("x"), kInput);
  EXPECT_FALSE(iterative.solving);
}

TEST_F(SolveCommandTest, SolvingTwiceGivesTheSameResults) {
  rule("a = b + c");
  rule("c = 2");
  field("b", 'i', "1");
  command.solve();
  EXPECT_EQ(value("a"), 3.0);
  field("b", 'i', "5");
  command.solve();
  // The reset at the start of solve() drops the old output 3, so a is computed anew as 5 + 2.
  EXPECT_EQ(value("a"), 7.0);
  command.solve();
  EXPECT_EQ(value("a"), 7.0);
  EXPECT_EQ(state("c"), kComputed);
}

TEST_F(SolveCommandTest, FailedSolveMarksTheModelAndDropsTypeAhead) {
  rule("x = y");
  field("x", 'i', "1");
  field("y", 'i', "2");
  // Typing the fields has set the flag, so it is cleared by hand; finding it set afterwards is
  // then the work of the solve.
  w.solve_needed = false;
  w.backend.keys = {'a', 'b'};
  w.break_flag = 1;
  command.solve();
  EXPECT_TRUE(w.solve_needed);
  // No explain_failure is set and no message is pending, so solve() falls through to the plain
  // error tone, once.
  EXPECT_EQ(w.backend.beeps, 1);
  EXPECT_TRUE(w.backend.keys.empty());
  EXPECT_EQ(w.break_flag, 0);
  // Inputs made overdefined are plain inputs again at the next solve.
  w.break_flag = 0;
  field("y", 'i', "1");
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(state("x"), kInput);
  EXPECT_EQ(state("y"), kInput);
  EXPECT_EQ(w.rule_row(0)->status, kStatusSatisfied);
}

TEST_F(SolveCommandTest, OverdefinedInputsAreClearedBeforeTheNextSolve) {
  rule("x = y");
  field("x", 'i', "1");
  field("y", 'i', "2");
  command.solve();
  ASSERT_EQ(state("x"), kInputOverdefined);
  w.var("y")->cell.value = 1;  // behind the sheet: the state is still overdefined
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(state("x"), kInput);
}

TEST_F(SolveCommandTest, UnderdeterminedModelIsStillASuccess) {
  rule("x = y + z");
  field("y", 'i', "1");
  // One rule is left for the two unknowns x and z. A direct solve that runs to its end counts as a
  // success, whether or not it could compute everything.
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(state("x"), kUnknown);
}

TEST_F(SolveCommandTest, AGuessRunsOnlyTheIterativeSolver) {
  rule("x*x = 2");
  field("x", 'i', "1");
  field("x", 's', "G");
  const long before = iterative.direct_solves();
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Iterative Solver") << "no \"Direct Solver\" first";
  // rfind() from position 0 can match only at the start, so 0 means that the message begins with
  // this text.
  EXPECT_EQ(messages.back().rfind("Iteration: ", 0), 0u);
  EXPECT_GT(iterative.direct_solves(), before);
  EXPECT_NEAR(value("x"), 1.4142135623730951, 1e-6);
  EXPECT_EQ(state("x"), kComputed);
}

TEST_F(SolveCommandTest, FirstGuessOfAnUnknownRunsTheIterativeSolverAfterTheDirectOne) {
  rule("x + y = 10");
  rule("x - y = 2");
  first_guess("y", 1);
  // Neither rule has a single unknown, so the direct solve leaves both. The first guess on y then
  // sends solve() on to the Iterative Solver, which reaches x = 6, y = 4.
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Direct Solver");
  EXPECT_EQ(messages[1], "Iterative Solver");
  EXPECT_NEAR(value("x"), 6.0, 1e-9);
  EXPECT_NEAR(value("y"), 4.0, 1e-9);
  EXPECT_EQ(state("x"), kComputed);
  EXPECT_EQ(state("y"), kComputed);
  // Solved completely without guesses: the Iterative Solver does not run.
  messages.clear();
  field("x", 'i', "6");
  // With x given, the direct solve finds y = 4. The first guess is still on record, but it counts
  // only for a variable that is still unknown.
  command.solve();
  EXPECT_EQ(messages, (std::vector<std::string>{"Direct Solver"}));
}

// ---- Automatic guesses (extended iteration mode, the default) ----

// A model of its own with its solvers and solve command, for a case of a
// table; the test's screen shows their messages.
struct FreshModel {
  // The screen is the test fixture, so solver messages land on the fixture's message line. The
  // line of this world shows what the solve command itself puts there.
  explicit FreshModel(SolverScreen& screen)
      : solver{world.direct, world.compiler.operators, screen, &world.memory} {}
  ModelWorld world;
  IterativeSolver solver;
  SolveCommand solve{
      solver,        world.compiler.variables, world.model, world.keyboard, world.screen,
      world.message, world.solve_needed};

  // Types the rules in on new rows; false, with a failure, when one is refused.
  bool enter_rules(const std::vector<const char*>& rules) {
    for (const char* r : rules)
      if (const std::string why =
              world.enter('r', last_row(world.ws.sheets.rule_sheet()) + 1, 'r', r);
          !why.empty()) {
        ADD_FAILURE() << r << ": " << why;
        return false;
      }
    return true;
  }
};

struct AutomaticCase {
  const char* what;
  std::vector<const char*> rules;
  std::vector<std::pair<const char*, const char*>> inputs;
  const char* guess;
  // How far the solution is off, relative.
  double (*error)(ModelWorld&);
};

double value_of(ModelWorld& m, const char* name) { return m.var(name)->cell.value; }

TEST_F(SolveCommandTest, GuessesChosenForRulesThatNoRuleSolvesAlone) {
  const AutomaticCase cases[] = {
      {"the README's rectangle with no G typed",
       {"p = 2*(w + h)", "d^2 = w^2 + h^2"},
       {{"p", "34"}, {"d", "13"}},
       "w",
       [](ModelWorld& m) {
         // 2*(5 + 12) = 34 and 25 + 144 = 169. Swapping w and h satisfies the rules as well, so
         // this pins which of the two solutions is reached.
         return std::abs(value_of(m, "w") - 5) / 5 + std::abs(value_of(m, "h") - 12) / 12;
       }},
      // From rate 1 the annuity rule fails computing n, so the guess is apr.
      {"the loan's rate",
       {"pmt = princ * rate / (1 - (1 + rate)^(-n))", "rate = apr / 1200", "n = years * 12"},
       {{"pmt", "1500"}, {"princ", "200000"}, {"years", "30"}},
       "apr",
       [](ModelWorld& m) {
         // Puts the rate back into the annuity formula, with 30 * 12 = 360 payments, and compares
         // the result with 1500; the second term checks apr against the rate.
         const double r = value_of(m, "rate");
         return std::abs(200000 * r / (1 - std::pow(1 + r, -360)) - 1500) / 1500 +
                std::abs(value_of(m, "apr") - 1200 * r);
       }},
      {"Kepler's E",
       {"M = 2 * PI() * t / T", "M = E - e * SIN(E)"},
       {{"t", "0.25"}, {"T", "1"}, {"e", "0.5"}},
       "E",
       [](ModelWorld& m) {
         // M is 2 * PI * 0.25 = PI / 2, which is acos(0), so the root must satisfy E - 0.5 *
         // sin(E) = PI / 2.
         const double E = value_of(m, "E");
         return std::abs(E - 0.5 * std::sin(E) - std::acos(0.0));
       }},
  };
  for (const AutomaticCase& c : cases) {
    SCOPED_TRACE(c.what);  // a fresh world for each case
    FreshModel fresh(*this);
    ModelWorld& world = fresh.world;
    IterativeSolver& solver = fresh.solver;
    SolveCommand& solve = fresh.solve;
    ASSERT_TRUE(fresh.enter_rules(c.rules));
    for (const auto& [name, value] : c.inputs) {
      const int row = index_of_row(world.ws.sheets.variable_sheet().rows, world.var(name));
      ASSERT_EQ(world.enter('v', row, 'i', value), "") << name;
    }
    EXPECT_TRUE(solve.solve());
    EXPECT_FALSE(world.solve_needed);
    EXPECT_EQ(world.backend.beeps, 0);
    EXPECT_EQ(solver.report.automatic_guesses, std::vector<std::string>{c.guess});
    EXPECT_EQ(world.message.buffer().str(), std::string("Solved by iteration on ") + c.guess);
    EXPECT_TRUE(world.message.notice_shown());
    EXPECT_EQ(world.keyboard.shown_message, Msg::kSolvedByIteration);
    EXPECT_EQ(world.var(c.guess)->cell.state, kComputed) << "an output like any solved unknown";
    EXPECT_LT(c.error(world), 1e-6);
    for (int i = 0; i < world.model.rule_row_count(); ++i)
      EXPECT_EQ(world.rule_row(i)->status, kStatusSatisfied)
          << c.rules[static_cast<std::size_t>(i)];
    // Solving again starts from the solution and gives it again.
    const double solved = world.var(c.guess)->cell.value;
    // The outputs are saved before the reset clears them and handed to the planning of the new
    // guesses.
    EXPECT_TRUE(solve.solve());
    EXPECT_NEAR(world.var(c.guess)->cell.value, solved, 1e-9 * std::abs(solved));
  }
}

TEST_F(SolveCommandTest, AutomaticGuessesSolveToTheRoots) {
  rule("p = 2*(w + h)");
  rule("d^2 = w^2 + h^2");
  field("p", 'i', "34");
  field("d", 'i', "13");
  command.solve();
  EXPECT_NEAR(value("w"), 5.0, 1e-6);
  EXPECT_NEAR(value("h"), 12.0, 1e-6);
  EXPECT_EQ(state("h"), kComputed);
}

TEST_F(SolveCommandTest, PlainModeLeavesRulesLeftAsTheyAre) {
  iterative.mode = IterationMode::kPlain;
  rule("p = 2*(w + h)");
  rule("d^2 = w^2 + h^2");
  field("p", 'i', "34");
  field("d", 'i', "13");
  const long before = iterative.direct_solves();
  command.solve();
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(messages, (std::vector<std::string>{"Direct Solver"}));
  EXPECT_FALSE(w.message.notice_shown());
  EXPECT_TRUE(iterative.report.automatic_guesses.empty());
  // The counter covers the direct solves made by an iteration; the one the command ran itself,
  // which showed "Direct Solver", is not in it.
  EXPECT_EQ(iterative.direct_solves(), before) << "no iteration";
  EXPECT_EQ(state("w"), kUnknown);
  EXPECT_EQ(w.rule_row(1)->status, kStatusUnsatisfied);
}

TEST_F(SolveCommandTest, RulesLeftThatAreNotSquareAreNamedWithTheirCounts) {
  struct Case {
    std::vector<const char*> rules;
    const char* text;
    int number;
  };
  // The ending depends on the difference: 3 - 2 = 1 asks for one value, 4 - 1 = 3 gives the number
  // of values needed, and 3 rules for 2 unknowns is one rule too many.
  const Case cases[] = {
      {{"x + y + z = 6", "x*y = z"},
       "2 rules left for 3 unknowns: give a value to one of x, y, z",
       Msg::kTooFewRules},
      {{"a + b + c + d = 1"},
       "1 rule left for 4 unknowns: give values to 3 of a, b, c, d",
       Msg::kTooFewRules},
      {{"x + y = 3", "x - y = 1", "x*y = 2"},
       "3 rules left for 2 unknowns: one rule too many for x, y",
       Msg::kTooManyRules},
      {{"x = 2*y", "x = 3*y", "x = 4*y + 1"},
       "3 rules left for 2 unknowns: one rule too many for x, y",
       Msg::kTooManyRules},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FreshModel fresh(*this);
    ModelWorld& world = fresh.world;
    IterativeSolver& solver = fresh.solver;
    SolveCommand& solve = fresh.solve;
    ASSERT_TRUE(fresh.enter_rules(c.rules));
    EXPECT_TRUE(solve.solve()) << "a model left under-determined is not a failed solve";
    EXPECT_FALSE(world.solve_needed);
    EXPECT_EQ(world.backend.beeps, 0);
    EXPECT_EQ(world.message.buffer().str(), c.text);
    EXPECT_EQ(world.keyboard.shown_message, c.number);
    EXPECT_TRUE(solver.report.automatic_guesses.empty());
    EXPECT_EQ(world.rule_row(0)->status, kStatusUnsatisfied);
  }
}

TEST_F(SolveCommandTest, AFailedIterationLeavesTheSheetsAsTheDirectSolveDid) {
  rule("a = 2");
  rule("x*x = -a");
  field("x", 's', "B");
  // x*x = -2 has no real root, so iterating on x fails. The command makes x unknown again,
  // restores its old value and repeats the direct solve, which is why a and its rule come out
  // solved below.
  command.solve();
  EXPECT_TRUE(w.solve_needed);
  EXPECT_GE(w.backend.beeps, 1);
  EXPECT_EQ(w.message.buffer().str(), "No solution found by iteration on x");
  EXPECT_EQ(w.keyboard.shown_message, Msg::kNone) << "the key that dismissed it was read";
  // The names are recorded before the outcome is looked at, so they remain after a failure.
  EXPECT_EQ(iterative.report.automatic_guesses, std::vector<std::string>{"x"});
  EXPECT_EQ(state("x"), kUnknown) << "not a guess, and no value shown";
  EXPECT_EQ(state("a"), kComputed);
  EXPECT_EQ(w.rule_row(0)->status, kStatusSatisfied);
  EXPECT_EQ(w.rule_row(1)->status, kStatusUnsatisfied);
}

TEST_F(SolveCommandTest, GuessesOfTheUsersOwnAreUsedAsTheyAre) {
  rule("x + y = 10");
  rule("x - y = 2");
  first_guess("y", 1);
  command.solve();
  // The first guess on y is enough for both unknowns, so the command plans no guesses of its own
  // and shows no notice.
  EXPECT_TRUE(iterative.report.automatic_guesses.empty());
  EXPECT_FALSE(w.message.notice_shown());
  EXPECT_NEAR(value("x"), 6.0, 1e-9);
}

}  // namespace
}  // namespace calvox
