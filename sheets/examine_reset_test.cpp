/*
 * Tests the Examine and Reset commands on a small model built by typing entries into its sheets. A
 * test queues the keys a command will ask for before calling it, then checks the message line, the
 * sheets and the windows. The Escape at the end of a script answers the wait for a key and stays
 * pending, so a test that goes on with more commands consumes it first.
 */
#include "sheets/examine_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/key_script.h"
#include "sheets/model_test_world.h"
#include "sheets/sheet_commands.h"

namespace calvox {
namespace {

using testing::ModelWorld;

class ExamineResetTest : public ::testing::Test {
 protected:
  ModelWorld w;
  TextBuffer examine{200};
  FileServices files;
  SheetCommands commands{w.ws, w.model, examine, files, w.solve_needed};

  // A script that does not parse fails the test but leaves only this helper; the test body goes on
  // without keys.
  void keys(std::string_view script) {
    KeyScript s = parse_key_script(script);
    ASSERT_EQ(s.error, "");
    for (const ScriptItem& item : s.items) w.backend.keys.push_back(item.word);
  }
};

TEST_F(ExamineResetTest, ExamineVariableNamesTheStateAndShowsTheExactValue) {
  // x is kept in inches and shown in feet.
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "12"), "");
  ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
  ASSERT_EQ(w.enter('v', 0, 'u', "in"), "");
  // The first unit typed became the calculation unit; this second one changes just the display.
  ASSERT_EQ(w.enter('v', 0, 'u', "ft"), "");
  VariableRecord& x = *w.var("x");
  struct Case {
    std::int16_t state;
    double value;
    const char* shown;
  };
  const SymbolHandle red = w.compiler.names.intern("red");
  const Case cases[] = {
      {kInput, 24, "Input value: 24"},  // the calculation unit, unconverted
      {kInput, 2.0 / 3, "Input value: .6666666666666666"},
      {kInputOverdefined, 1e-8, "Input value: 1E-8"},
      {kGuess, -1.5, "Guess value: -1.5"},
      {kComputed, 123456789012.5, "Output value: 123456789012.5"},
      {kComputedOverdefined, 0, "Output value: 0"},
      {kComputedError, 5, "Undefined value: 5"},
      {kUnknown, 5, "Undefined value"},
      {kError, 5, "Undefined value"},
      {kInput, make_symbol(red), "Input value: 'red"},
  };
  for (const Case& c : cases) {
    x.cell.state = c.state;
    x.cell.value = c.value;
    // Enter confirms the name; the Escape ends the wait after the answer and is consumed below, or
    // the next case would read it first.
    keys("x<Enter><Esc>");
    commands.examine_reset.examine_variable();
    EXPECT_EQ(w.line(1), c.shown);
    w.keyboard.consume();
  }
  x.cell.state = kInput;
  x.cell.value = 24;
  // 24 inches at 12 to the foot show as 2, while the cell itself still holds 24.
  EXPECT_EQ(w.shown('v', 0, 'i'), "2");
  // No Escape here: an error is shown without waiting for a key.
  keys("nobody<Enter>");
  commands.examine_reset.examine_variable();
  EXPECT_EQ(w.line(1), "Variable does not exist");
}

TEST_F(ExamineResetTest, ResetSheetOnTheUnitSheetKeepsTheVariables) {
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*y"), "");
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 1, 'f', "in"), "");
  // The cursor starts in row 1 and the flag is false, so row 0 and true afterwards can only come
  // from the reset.
  w.go('u', 1, 'f');
  keys("y");
  w.solve_needed = false;
  commands.examine_reset.reset_current_sheet();
  EXPECT_EQ(last_row(w.ws.sheets.unit_sheet()), -1);
  EXPECT_EQ(w.ws.windows.current()->cursor_row, 0);
  EXPECT_EQ(w.ws.sheets.unit_descriptor().top.row, 0);
  EXPECT_EQ(w.ws.sheets.unit_descriptor().top.column, 0);
  EXPECT_TRUE(w.solve_needed);
  // x got its row from the rule typed above, and both outlive the reset of the units.
  EXPECT_EQ(w.var_row(0), w.var("x"));
  EXPECT_NE(w.rule_row(0), nullptr);
}

TEST_F(ExamineResetTest, ResetAllEmptiesTheModelAndStartsOver) {
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*y + z"), "");
  // Rows 1 to 4 of the rule sheet stay empty, so the reset also meets gaps.
  ASSERT_EQ(w.enter('r', 5, 'r', "z = 4"), "");
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('v', 1, 'i', "3"), "");
  w.open_subsheet(0);
  w.ws.windows.window_command('u');
  w.go('u', 3, 't');
  keys("y<Esc>");
  commands.examine_reset.reset_all();

  EXPECT_EQ(w.compiler.variables.size(), 0u);
  EXPECT_EQ(w.compiler.names.size(), 0u);
  for (SheetInstance* s = w.ws.sheets.named_sheets(); s; s = s->next) EXPECT_EQ(last_row(*s), -1);
  Windows& ws = w.ws.windows;
  ASSERT_NE(ws.other(), nullptr);
  EXPECT_EQ(ws.other()->sheet, &w.ws.sheets.variable_sheet());
  EXPECT_EQ(ws.other()->top_row, 2);
  EXPECT_EQ(ws.current()->sheet, &w.ws.sheets.rule_sheet());
  EXPECT_EQ(ws.current()->top_row, 13);
  EXPECT_EQ(ws.current()->next.get(), nullptr);
  EXPECT_EQ(ws.current()->cursor_row, 0);
  EXPECT_EQ(ws.current()->cursor_column, 1);
  EXPECT_FALSE(w.solve_needed);
  EXPECT_EQ(w.line(1), "For Help, type ? or press F1");
  EXPECT_EQ(w.line(2).substr(20), " VARIABLE SHEET " + std::string(44, '\xCD'));
  // The Escape that dismissed the hint is left for the main loop.
  EXPECT_TRUE(w.keyboard.pending());
  w.keyboard.consume();

  // The emptied model takes a new one.
  ASSERT_EQ(w.enter('r', 0, 'r', "a = b + 1"), "");
  ASSERT_EQ(w.enter('v', 1, 'i', "2"), "");
  // The new rule gives a row 0 and b row 1: the rows are counted from an empty sheet again.
  EXPECT_EQ(w.var_row(1), w.var("b"));
}

TEST_F(ExamineResetTest, ExamineExpressionOffersTheLastConfirmedExpression) {
  keys("(1+2)*3<Enter><Esc>");
  commands.examine_reset.examine_expression();
  EXPECT_EQ(w.line(1), "Value: 9");
  w.keyboard.consume();
  // An edit of the offered text that is cancelled is forgotten.
  keys("<F5>99<F2>");
  commands.examine_reset.examine_expression();
  // No consume() is needed before the next script: the cancelled edit has dropped its key itself.
  EXPECT_EQ(examine.view(), "(1+2)*3");
  keys("<Enter><Esc>");
  commands.examine_reset.examine_expression();
  EXPECT_EQ(w.line(1), "Value: 9");
  w.keyboard.consume();
  // A confirmed edit is offered from then on.
  keys("<F5>9<Enter><Esc>");
  commands.examine_reset.examine_expression();
  // 3 * 39, as the 9 was added at the end of the offered text.
  EXPECT_EQ(w.line(1), "Value: 117");
  EXPECT_EQ(examine.view(), "(1+2)*39");
}

}  // namespace
}  // namespace calvox
