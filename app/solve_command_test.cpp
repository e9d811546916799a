#include "app/solve_command.h"

#include <gtest/gtest.h>

#include <string>

#include "sheets/model_test_world.h"
#include "solver/iterative.h"

namespace calvox {
namespace {

using testing::ModelWorld;

class SolveCommandTest : public ::testing::Test, public SolverScreen {
 protected:
  bool shows_messages() const override { return true; }
  void show_message(const TextBuffer& text) override {
    messages.push_back(text.str());
    w.message.show_info_buffer(text);
  }
  void redraw_status_line() override {}
  void redraw_variable_sheets() override { w.model.redraw_variable_sheets(); }
  void redraw_rule_sheet() override { w.model.redraw_rule_sheet(); }
  void mark_solve_needed() override { w.solve_needed = true; }

  void rule(const char* text) {
    ASSERT_EQ(w.enter('r', last_row(w.ws.sheets.rule_sheet()) + 1, 'r', text), "") << text;
  }
  void field(const char* name, char letter, const char* text) {
    const int row = index_of_row(w.ws.sheets.variable_sheet().rows, w.var(name));
    ASSERT_GE(row, 0) << name;
    ASSERT_EQ(w.enter('v', row, letter, text), "") << name;
  }
  void first_guess(const char* name, double g) { w.var(name)->set_first_guess(g); }
  double value(const char* name) { return w.var(name)->cell.value; }
  std::int16_t state(const char* name) { return w.var(name)->cell.state; }

  ModelWorld w;
  IterativeSolver iterative{w.direct, w.compiler.operators, *this, &w.memory};
  SolveCommand command{iterative, w.compiler.variables, w.model,   w.keyboard,
                       w.screen,  w.message,           w.solve_needed};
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
  EXPECT_EQ(value("a"), 7.0);
  command.solve();
  EXPECT_EQ(value("a"), 7.0);
  EXPECT_EQ(state("c"), kComputed);
}

TEST_F(SolveCommandTest, FailedSolveMarksTheModelAndDropsTypeAhead) {
  rule("x = y");
  field("x", 'i', "1");
  field("y", 'i', "2");
  w.solve_needed = false;
  w.backend.keys = {'a', 'b'};
  w.break_flag = 1;
  command.solve();
  EXPECT_TRUE(w.solve_needed);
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
  EXPECT_EQ(messages.back().rfind("Iteration: ", 0), 0u);
  EXPECT_GT(iterative.direct_solves(), before);
  EXPECT_NEAR(value("x"), 1.4142135623730951, 1e-6);
  EXPECT_EQ(state("x"), kComputed);
}

TEST_F(SolveCommandTest, FirstGuessOfAnUnknownRunsTheIterativeSolverAfterTheDirectOne) {
  rule("x + y = 10");
  rule("x - y = 2");
  first_guess("y", 1);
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
  command.solve();
  EXPECT_EQ(messages, (std::vector<std::string>{"Direct Solver"}));
}

}  // namespace
}  // namespace calvox
