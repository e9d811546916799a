/*
 * Drives the rule sheet through a ModelWorld by typing entries into its fields, then checks the
 * row's status, text and nodes, the variable sheet and the screen lines. w.enter takes a sheet
 * letter, a row counted from 0, a field letter and the text, and gives back the message, empty
 * when the entry was accepted. Rules go into field 'r' and cancel marks into field 's'; the status
 * wording is tested on a bare RuleRow instead.
 */
#include "sheets/rule_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "sheets/model_test_world.h"

namespace calvox {
namespace {

using testing::ModelWorld;

class RuleSheetTest : public ::testing::Test {
 protected:
  ModelWorld w;
  std::string status_text(const RuleRow& r) {
    TextBuffer out(100);
    RuleSheet::append_status(r, out);
    return out.str();
  }
};

TEST_F(RuleSheetTest, StatusTexts) {
  RuleRow row;
  struct Case {
    std::int16_t status;
    bool compiled;
    const char* text;
  };
  // The status number does not settle the text by itself: kStatusComment reads "  Comment" on a
  // row without nodes and "Cancelled" on one with them.
  const Case cases[] = {
      {kStatusUndeterminedCondition, true, "* Undetermined condition"},
      {kStatusUnsatisfied, true, "* Unsatisfied"},
      {kStatusIgnored, true, "* Ignored"},
      {kStatusComment, false, "  Comment"},
      {kStatusComment, true, "Cancelled"},
      {kStatusUnparsed, false, "% Unparsed"},
      {kStatusSatisfied, true, "  Satisfied"},
      {3, true, "> Division by zero"},
      {11, true, "> SQRT: Argument error"},
      {29, true, "> GAMMA: Argument error"},
      {40, true, "> Inconsistent"},
  };
  Node dummy;
  for (const Case& c : cases) {
    row.status = c.status;
    row.nodes = c.compiled ? &dummy : nullptr;
    EXPECT_EQ(status_text(row), c.text) << c.status;
  }
  // dummy is declared after row and so is destroyed first; row must not keep its address.
  row.nodes = nullptr;
}

TEST_F(RuleSheetTest, CancelAndRestore) {
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*y + 1"), "");
  ASSERT_EQ(w.enter('r', 1, 'r', "IF x > 0 THEN z = 1"), "");
  ASSERT_EQ(w.enter('r', 2, 'r', "\"just a remark"), "");
  RuleRow& plain = *w.rule_row(0);
  RuleRow& conditional = *w.rule_row(1);
  RuleRow& comment = *w.rule_row(2);
  EXPECT_EQ(comment.status, kStatusComment);
  // Set by hand so that the restore below shows it gives kStatusUnsatisfied, not the status held
  // before the cancel.
  plain.status = kStatusSatisfied;
  struct Case {
    RuleRow* row;
    int index;
    const char* entry;
    std::int16_t after;
    const char* error;
  };
  // The cases run in order on the same three rows, each starting from the status left before it:
  // the first "c" cancels a rule, the second restores it.
  const Case cases[] = {
      {&plain, 0, "c", kStatusComment, ""},  // cancelled
      {&plain, 0, "C", kStatusUnsatisfied, ""},
      {&conditional, 1, "c", kStatusComment, ""},
      {&conditional, 1, "c", kStatusUndeterminedCondition, ""},
      {&comment, 2, "c", kStatusComment, ""},  // a comment stays a comment
      {&plain, 0, "x", kStatusUnsatisfied, "Status option:  Cancel"},
      {&plain, 0, " ", kStatusUnsatisfied, "Status option:  Cancel"},
  };
  for (const Case& c : cases) {
    w.solve_needed = false;
    EXPECT_EQ(w.enter('r', c.index, 's', c.entry), c.error);
    EXPECT_EQ(c.row->status, c.after) << c.index << " " << c.entry;
    // An accepted entry asks for a new solve, even on the comment whose status does not change; a
    // refused one leaves the flag alone.
    EXPECT_EQ(w.solve_needed, *c.error == 0);
  }
  // The sheet shows the first character; the status line the whole text.
  ASSERT_EQ(w.enter('r', 0, 's', "c"), "");
  w.ws.draw_status();
  EXPECT_EQ(w.line(0).substr(0, 22), "(1s) Status: Cancelled");
  // The expected text has 13 characters and 14 are taken, so anything shown right after the rule
  // fails the check too.
  EXPECT_EQ(w.line(15).substr(0, 14), "C x = 2*y + 1");
}

TEST_F(RuleSheetTest, UnparsedRulesIgnoreCancel) {
  // With loading set, a rule that does not parse is kept as unparsed instead of being refused with
  // a message.
  w.compiler.compiler.loading = true;
  ASSERT_EQ(w.enter('r', 0, 'r', "x = = 1"), "");
  w.compiler.compiler.loading = false;
  RuleRow& r = *w.rule_row(0);
  EXPECT_EQ(r.status, kStatusUnparsed);
  EXPECT_EQ(w.enter('r', 0, 's', "C"), "");
  EXPECT_EQ(r.status, kStatusUnparsed);
  // While loading, variables the parser meets are not shown.
  EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), -1);
}

TEST_F(RuleSheetTest, FailedCompilationKeepsTheRule) {
  ASSERT_EQ(w.enter('r', 0, 'r', "a = b"), "");
  RuleRow& r = *w.rule_row(0);
  // A successful edit leaves kStatusUnsatisfied, as checked below, so a different status here
  // shows that the failed one does not reset it.
  r.status = kStatusSatisfied;
  const Node* nodes = r.nodes;
  EXPECT_EQ(w.enter('r', 0, 'r', "a = c +"), "Missing operand");
  EXPECT_EQ(w.rule_row(0), &r);
  EXPECT_EQ(r.text->view(), "a = b");
  EXPECT_EQ(r.nodes, nodes);
  EXPECT_EQ(r.status, kStatusSatisfied);
  EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 1) << "c was taken off again";
  // A successful edit recompiles and shows the new variable.
  ASSERT_EQ(w.enter('r', 0, 'r', "a = c + 1 \"with a remark"), "");
  EXPECT_EQ(r.text->view(), "a = c + 1 \"with a remark");
  EXPECT_EQ(r.status, kStatusUnsatisfied);
  // a and b hold rows 0 and 1, b even though no rule uses it now, so c arrives at row 2.
  EXPECT_EQ(w.var_row(2), w.var("c"));
}

TEST_F(RuleSheetTest, RejectedRulesReopenWhereTheParserStopped) {
  struct Case {
    const char* text;
    const char* error;
    std::size_t pos;
  };
  // Positions count from 0: in "x = 2 + * 3" the parser stops at the asterisk, character 8.
  const Case cases[] = {
      {"x = (1 + 2", "Unmatched left parenthesis", 10},
      {"x = 2 + * 3", "Missing operand", 8},
      {"x = 2 y + 1", "Expected operator not found", 6},
      {"x = 1, 2", "Misplaced comma", 6},                // past the comma
      {"x + 1 \"no equation", "Missing equal sign", 6},  // the comment is cut off
  };
  for (const Case& c : cases) {
    w.go('r', 0, 'r');
    // The test commits its own buffer because the reopening position is left there, while w.enter
    // gives back just the message.
    TextBuffer text(FieldEntry::kEditBufferCapacity, c.text);
    const Outcome err = w.ws.entry.commit(text);
    ASSERT_FALSE(err.ok()) << c.text;
    EXPECT_EQ(err.text.text(), c.error) << c.text;
    EXPECT_EQ(text.pos(), c.pos) << c.text;
  }
}

TEST_F(RuleSheetTest, BlankRuleRemovesTheRowButNotItsVariables) {
  ASSERT_EQ(w.enter('r', 0, 'r', "p = q"), "");
  ASSERT_EQ(w.enter('r', 1, 'r', "q = 3"), "");
  w.solve_needed = false;
  EXPECT_EQ(w.enter('r', 0, 'r', "   "), "");
  EXPECT_EQ(w.rule_row(0), nullptr);
  EXPECT_TRUE(w.solve_needed);
  EXPECT_EQ(w.line(15), "");
  EXPECT_EQ(w.var_row(0), w.var("p"));
  // A blank entry into an empty row leaves it empty.
  EXPECT_EQ(w.enter('r', 5, 'r', ""), "");
  EXPECT_EQ(w.rule_row(5), nullptr);
}

TEST_F(RuleSheetTest, SolvingShowsResultsOnBothSheets) {
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*y + 1"), "");
  // x and y took variable rows 0 and 1 when the rule was entered; y = 3 gives x = 2*3 + 1 = 7.
  ASSERT_EQ(w.enter('v', 1, 'i', "3"), "");
  ASSERT_EQ(w.direct.direct_solve(), 1);
  EXPECT_EQ(w.shown('v', 0, 'o'), "7");
  EXPECT_EQ(w.line(4).substr(0, 23), "             x       7");
  EXPECT_EQ(w.line(15).substr(0, 14), "  x = 2*y + 1");
  EXPECT_EQ(w.rule_row(0)->status, kStatusSatisfied);
}

}  // namespace
}  // namespace calvox
