/*
 * Compiles rule and expression texts and compares the outcome with a rendered tree or an expected
 * message number. A large table covers syntax, precedence, complex values and nesting limits. The
 * single tests after it look at what a rendering does not show: result cells, row status, the
 * variable sheet, loading and memory use. Each test makes its own TestCompiler, so variables and
 * memory counts do not carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "compiler/compiler.h"
#include "compiler/rule_list_model.h"
#include "compiler/test_support.h"

namespace calvox {
namespace {

using compiler_test::render;
using compiler_test::TestCompiler;

// Chooses the entry point: kRule goes through compile_rule into a RuleRow, kExpr through
// compile_expression into an owning pointer.
enum Mode { kRule, kExpr };

// One text and its expected outcome. When message is not 0, tree and condition are not looked at,
// and an expression case never looks at condition.
struct Case {
  Mode mode;
  std::string text;
  int message;            // expected message, 0 for success
  std::string tree;       // rendered root of the main list (success only)
  std::string condition;  // rendered root of the condition list, "" for none
};

// Test listings show a case by its text, not as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParserTable : public ::testing::TestWithParam<Case> {};

// Both branches compare the message first and stop on a difference, because the checks that follow
// depend on whether the compilation succeeded.
TEST_P(ParserTable, CompilesToTreeOrMessage) {
  const Case& c = GetParam();
  TestCompiler tc;
  Compiler& comp = tc.compiler();
  if (c.mode == kRule) {
    RuleRow row;
    const int m = comp.compile_rule(c.text, row);
    ASSERT_EQ(m, c.message) << c.text;
    // The row was new, so after a failure it must still be in its initial state, with neither
    // nodes nor text.
    if (m != 0) {
      EXPECT_EQ(row.nodes, nullptr);
      EXPECT_EQ(row.text, nullptr);
      EXPECT_EQ(row.status, kStatusUnsatisfied);
      return;
    }
    // The tree of a comment or a blank rule is expected to render as the empty string, so such
    // texts count as successes with nothing to solve.
    EXPECT_EQ(render(tc, row.nodes), c.tree) << c.text;
    EXPECT_EQ(row.condition ? render(tc, row.condition->nodes) : "", c.condition) << c.text;
    // The condition's cell must be the result cell of the last node in its list. The list is in
    // post-order, so the last node is the root.
    if (row.condition) {
      EXPECT_EQ(row.condition->cell, last_node(row.condition->nodes)->result);
    }
    ASSERT_NE(row.text, nullptr);
    // The text is kept exactly as typed, with leading blanks and the remark after the quotation
    // mark, even though neither shows up in the tree.
    EXPECT_EQ(row.text->view(), c.text);
  } else {
    std::unique_ptr<CompiledRule> expr;
    const int m = comp.compile_expression(c.text, expr);
    ASSERT_EQ(m, c.message) << c.text;
    if (m == 0) {
      // A null expression is passed on as a null node list instead of being dereferenced.
      EXPECT_EQ(render(tc, expr ? expr->nodes : nullptr), c.tree) << c.text;
    } else {
      EXPECT_EQ(expr, nullptr);
    }
  }
}

// nested(2) gives "((a))". The parentheses leave no node, so every depth that fits renders like a
// plain "a".
std::string nested(int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }

// The rendering of a^a^...^a with `operands` operands.
std::string right_nested(const char* op, int operands) {
  // The recursion ends at exactly one operand, so operands must be at least 1. right_nested("^",
  // 3) gives "^(a,^(a,a))", the right-associative tree of "a^a^a".
  return operands == 1 ? "a" : std::string(op) + "(a," + right_nested(op, operands - 1) + ")";
}

// chain("^", 3) gives "a^a^a", with two operators for three operands. With "," it makes a long
// argument list.
std::string chain(const char* op, int operands) {
  std::string s = "a";
  for (int i = 1; i < operands; ++i) s += std::string(op) + "a";
  return s;
}

// f(f(...f(a)...)) with `depth` calls.
std::string calls(const char* f, int depth) {
  std::string s = "a";
  for (int i = 0; i < depth; ++i) s = std::string(f) + "(" + s + ")";
  return s;
}

// In the trees, eq is the rule's equation and == the relation, so "a = b = c" becomes
// eq(a,==(b,c)): only the first top-level "=" is the equation. neg is unary minus, id the identity
// put over a lone operand, and a leading c marks a complex form, whose operands appear as pairs of
// parts.
const Case kCases[] = {
    // Structure, precedence and associativity.
    {kRule, "x = y + 1", 0, "eq(x,+(y,1))", ""},
    {kRule, "x = y", 0, "eq(x,y)", ""},
    {kRule, "a = b = c", 0, "eq(a,==(b,c))", ""},
    {kRule, "x = a^b^c", 0, "eq(x,^(a,^(b,c)))", ""},
    {kRule, "x = -a^b", 0, "eq(x,neg(^(a,b)))", ""},
    {kRule, "x = -a*b", 0, "eq(x,*(neg(a),b))", ""},
    {kRule, "x = a^-b", 0, "eq(x,^(a,neg(b)))", ""},
    {kRule, "x = a - b - c", 0, "eq(x,-(-(a,b),c))", ""},
    {kRule, "x = a / b * c", 0, "eq(x,*(/(a,b),c))", ""},
    {kRule, "x = a + b * c", 0, "eq(x,+(a,*(b,c)))", ""},
    {kRule, "x = (a + b) * c", 0, "eq(x,*(+(a,b),c))", ""},
    {kRule, "x = a < b + 1", 0, "eq(x,<(a,+(b,1)))", ""},
    {kRule, "x = a < b = c", 0, "eq(x,==(<(a,b),c))", ""},
    {kRule, "x = --+-a", 0, "eq(x,neg(neg(neg(a))))", ""},
    {kRule, "-x = 2*y + 1", 0, "eq(neg(x),+(*(2,y),1))", ""},
    {kRule, "  x=y\"a remark = (", 0, "eq(x,y)", ""},
    {kRule, "\"only a comment", 0, "", ""},
    {kRule, "   ", 0, "", ""},
    // Conditions.
    {kRule, "IF a > 0 THEN b = 1", 0, "eq(b,1)", ">(a,0)"},
    {kRule, "if x>0 then y=1", 0, "eq(y,1)", ">(x,0)"},
    {kRule, "IF a THEN b = 1", 0, "eq(b,1)", "id(a)"},
    {kRule, "IF a = b THEN c = (d = e)", 0, "eq(c,==(d,e))", "==(a,b)"},
    {kRule, "IFX = 1", 0, "eq(IFX,1)", ""},
    {kRule, "IF a > 0 b = 1", Msg::kExpectedOperator, "", ""},
    {kRule, "IF a > 0 THEN", Msg::kMissingOperand, "", ""},
    {kRule, "IF a > 0 THEN b", Msg::kMissingEqualSign, "", ""},
    // Functions and constants.
    {kRule, "x = SIN(y)", 0, "eq(x,SIN(y))", ""},
    {kRule, "x = sin(y)", 0, "eq(x,SIN(y))", ""},
    {kRule, "x = Sin(y)", 0, "eq(x,SIN(y))", ""},
    {kRule, "x = sin (y)", Msg::kMissingOperator, "", ""},
    {kRule, "x = PI()", 0, "eq(x,PI())", ""},
    {kRule, "x = PI", 0, "eq(x,PI)", ""},
    {kRule, "x = MAX(a, b+1, -c)", 0, "eq(x,MAX(a,+(b,1),neg(c)))", ""},
    {kRule, "x = MAX(a,,b) * 2 + 1", 0, "eq(x,+(*(MAX(a,b),2),1))", ""},
    {kRule, "x = 2 * MAX(a,) + 1", 0, "eq(x,+(*(2,MAX(a)),1))", ""},
    {kRule, "x = AND()", 0, "eq(x,AND())", ""},
    {kRule, "x = MAX()", Msg::kTooFewArguments, "", ""},
    {kRule, "x = ROUND(a, b, c)", Msg::kTooManyArguments, "", ""},
    {kRule, "x = MAX(,a)", Msg::kMissingOperand, "", ""},
    {kRule, "x = FOO(a)", Msg::kUndefinedFunction, "", ""},
    {kRule, "x = SIN(a", Msg::kUnmatchedLeft, "", ""},
    {kRule, "x = 2(y)", Msg::kInvalidFunctionName, "", ""},
    // Complex values.
    {kRule, "(q, r) = DIVIDE(17, 5)", 0, "ceq(q,r,DIVIDE(17,5,#),#,#)", ""},
    {kRule, "(a, b) = (c, d) + (1, 2)", 0, "ceq(a,b,c+(c,d,1,2,#),#,#)", ""},
    {kRule, "(a, b) = -(c, d)", 0, "ceq(a,b,cneg(c,d,#),#,#)", ""},
    {kRule, "(a, b) = POWER((c, d), 3)", 0, "ceq(a,b,POWER(c,d,3,0i,#),#,#)", ""},
    {kRule, "(a, b) = RCIS(2, t)", 0, "ceq(a,b,RCIS(2,t,#),#,#)", ""},
    {kRule, "x = ((a, b) = (1, 2))", 0, "eq(x,c==(a,b,1,2,#))", ""},
    {kRule, "IF (a, b) <> (1, 2) THEN x = 1", 0, "eq(x,1)", "c<>(a,b,1,2,#)"},
    {kRule, "x = SIN((1, 2))", Msg::kComplexWhereReal, "", ""},
    {kRule, "x = (1, 2) ^ 2", Msg::kComplexWhereReal, "", ""},
    {kRule, "(a, b) = POWER((c, d), (1, 2))", Msg::kComplexWhereReal, "", ""},
    {kRule, "(a, b) = ((1, 2), (3, 4))", Msg::kComplexWhereReal, "", ""},
    {kRule, "x = (1, 2)", Msg::kMixedRealComplex, "", ""},
    {kExpr, "(1, 2) + 3", Msg::kMixedRealComplex, "", ""},
    {kExpr, "POWER(2, 3)", Msg::kMixedRealComplex, "", ""},
    {kExpr, "(1, 2) + (3, 4)", Msg::kInvalidComplex, "", ""},
    {kExpr, "(1, 2, 3)", Msg::kMisplacedComma, "", ""},
    {kExpr, "(1,, 2)", Msg::kMissingOperand, "", ""},
    {kExpr, "()", Msg::kMissingOperand, "", ""},
    {kExpr, "(, 2)", Msg::kMissingOperand, "", ""},
    // Expressions.
    {kExpr, "a", 0, "id(a)", ""},
    {kExpr, "((a))", 0, "id(a)", ""},
    {kExpr, "-a", 0, "neg(a)", ""},
    {kExpr, "'red", 0, "id('red)", ""},
    {kExpr, "2 * PI()", 0, "*(2,PI())", ""},
    {kExpr, "a = b", 0, "==(a,b)", ""},
    {kExpr, "IF a THEN b", Msg::kIfInExpression, "", ""},
    {kExpr, "a, b", Msg::kMisplacedComma, "", ""},
    // Operator spellings.
    {kExpr, "a<=b", 0, "<=(a,b)", ""},
    {kExpr, "a=<b", 0, "<=(a,b)", ""},
    {kExpr, "a>=b", 0, ">=(a,b)", ""},
    {kExpr, "a=>b", 0, ">=(a,b)", ""},
    {kExpr, "a<>b", 0, "<>(a,b)", ""},
    {kExpr, "a><b", 0, "<>(a,b)", ""},
    {kExpr, "a<b", 0, "<(a,b)", ""},
    {kExpr, "a>b", 0, ">(a,b)", ""},
    {kExpr, "a< =b", Msg::kMissingOperand, "", ""},
    {kExpr, "a ! b", Msg::kExpectedOperator, "", ""},
    // Numbers, names and symbolic literals.
    {kRule, "x = 1.5E-3 + 2e+3 + .5", 0, "eq(x,+(+(0.0015,2000),0.5))", ""},
    {kRule, "x = .", Msg::kNumberRange, "", ""},
    {kRule, "x = 1e999", Msg::kNumberRange, "", ""},
    {kRule, "x = 1x", Msg::kExpectedOperator, "", ""},
    {kRule, "#a$ = %_@1 + x1", 0, "eq(#a$,+(%_@1,x1))", ""},
    {kRule, "x = 'a2 + 'b", 0, "eq(x,+('a2,'b))", ""},
    {kRule, "x = '2a", Msg::kParserInvalidSymbolic, "", ""},
    {kRule, "x = '", Msg::kMissingSymbolic, "", ""},
    {kRule, "x = ' a", Msg::kMissingSymbolic, "", ""},
    // Structure errors.
    {kRule, "x", Msg::kMissingEqualSign, "", ""},
    {kRule, "(a = b)", Msg::kMissingEqualSign, "", ""},
    {kRule, "x = ", Msg::kMissingOperand, "", ""},
    {kRule, "x = y)", Msg::kUnmatchedRight, "", ""},
    {kRule, ") = y", Msg::kUnmatchedRight, "", ""},
    {kRule, "x = y, z", Msg::kMisplacedComma, "", ""},
    {kRule, "x = y z", Msg::kExpectedOperator, "", ""},
    {kRule, "x = (y", Msg::kUnmatchedLeft, "", ""},
    {kRule, "= y", Msg::kMissingOperand, "", ""},
    // Limits: 18 nested groups fit; the ")" of a 19th would be the 20th
    // waiting operator; 19 waiting "^" fit, 20 do not.
    {kExpr, nested(18), 0, "id(a)", ""},
    {kExpr, nested(19), Msg::kTooComplicated, "", ""},
    {kExpr, nested(20), Msg::kTooComplicated, "", ""},
    {kExpr, chain("^", 20), 0, right_nested("^", 20), ""},
    {kExpr, chain("^", 21), Msg::kTooComplicated, "", ""},
    {kExpr, "AND(" + chain(",", 30) + ")", Msg::kTooComplicated, "", ""},
    // In a rule the equation waits on the stack too: one level less.
    {kRule, "x = " + nested(17), 0, "eq(x,a)", ""},
    {kRule, "x = " + nested(18), Msg::kTooComplicated, "", ""},
    {kRule, "x = " + chain("^", 19), 0, "eq(x," + right_nested("^", 19) + ")", ""},
    {kRule, "x = " + chain("^", 20), Msg::kTooComplicated, "", ""},
    {kRule, "x = " + calls("SIN", 17), 0, "eq(x," + calls("SIN", 17) + ")", ""},
    {kRule, "x = " + calls("SIN", 18), Msg::kTooComplicated, "", ""},
};

// Each row becomes a test of its own, so a failing text does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Texts, ParserTable, ::testing::ValuesIn(kCases));

// Checks the links between nodes directly, since the order of the list and the sharing of cells
// are what a solver walking it relies on.
TEST(Parser, NodeListIsPostOrderWithFreshResultCells) {
  TestCompiler tc;
  RuleRow row;
  ASSERT_EQ(tc.compiler().compile_rule("x = 2*y + 1", row), 0);
  // The three nodes are "*", "+" and the equation. The count has to hold before next is followed
  // twice below.
  ASSERT_EQ(node_count(row.nodes), 3);
  Node* mul = row.nodes;
  Node* add = mul->next;
  Node* eq = add->next;
  EXPECT_EQ(mul->op, tc.ops().multiply);
  EXPECT_EQ(add->op, tc.ops().add);
  EXPECT_EQ(eq->op, tc.ops().equation);
  // Operand and result are the same cell, not equal copies: what "*" stores as its result is what
  // "+" reads as its first argument.
  EXPECT_EQ(add->args[0], mul->result);
  EXPECT_EQ(eq->args[1], add->result);
  for (Node* n = row.nodes; n; n = n->next) {
    EXPECT_EQ(n->status, kStatusUnsatisfied);
    // Every node owns its result cell, and the cell points back to that node. It starts as unknown
    // because compiling computes nothing.
    EXPECT_EQ(n->result->owner, CellOwner(n));
    EXPECT_EQ(n->result->state, kUnknown);
  }
  // The literal 2 sits in a cell that already has its value and belongs to no node or variable,
  // hence the empty owner.
  EXPECT_EQ(mul->args[0]->state, kConstant);
  EXPECT_EQ(mul->args[0]->value, 2.0);
  EXPECT_EQ(mul->args[0]->owner, CellOwner());
  EXPECT_EQ(row.status, kStatusUnsatisfied);
}

// Sharing the cell is what connects rules: a value found for y by one rule is there for the other.
// Variable names keep their letter case, unlike function names, so "x" and "X" are two variables.
TEST(Parser, RulesMentioningAVariableShareItsCell) {
  TestCompiler tc;
  RuleRow a, b;
  ASSERT_EQ(tc.compiler().compile_rule("x = y + 1", a), 0);
  ASSERT_EQ(tc.compiler().compile_rule("y = X", b), 0);
  // In the first rule the first node is "+", with y as its left operand. The second rule has only
  // its equation, with y on the left.
  EXPECT_EQ(a.nodes->args[0], last_node(b.nodes)->args[0]);             // y
  EXPECT_NE(last_node(a.nodes)->args[0], last_node(b.nodes)->args[1]);  // x and X differ
}

TEST(Parser, StatusesOfCompiledRules) {
  TestCompiler tc;
  const struct {
    const char* text;
    std::int16_t status;
  } cases[] = {
      {"x = 1", kStatusUnsatisfied},
      {"IF x > 1 THEN y = 2", kStatusUndeterminedCondition},
      {"\"note", kStatusComment},
  };
  for (const auto& c : cases) {
    RuleRow row;
    // Overwrites the initial status, so that the value checked below must have been written by
    // compile_rule.
    row.status = 17;
    ASSERT_EQ(tc.compiler().compile_rule(c.text, row), 0) << c.text;
    EXPECT_EQ(row.status, c.status) << c.text;
  }
}

// A row is replaced as a whole or not at all. First a failed compilation over a good rule must
// leave everything in place, then a successful one must exchange everything.
TEST(Parser, FailureLeavesTheRowUnchanged) {
  TestCompiler tc;
  RuleRow row;
  ASSERT_EQ(tc.compiler().compile_rule("x = y", row), 0);
  // Set by hand to a status that compiling "x = y" does not give, so a reset by the failing call
  // would show.
  row.status = kStatusSatisfied;
  Node* nodes = row.nodes;
  EXPECT_EQ(tc.compiler().compile_rule("x = (y", row), Msg::kUnmatchedLeft);
  // Comparing the pointer shows that the old list itself is still there and was not rebuilt.
  EXPECT_EQ(row.nodes, nodes);
  EXPECT_EQ(row.text->view(), "x = y");
  EXPECT_EQ(row.status, kStatusSatisfied);

  ASSERT_EQ(tc.compiler().compile_rule("IF a THEN x = 2", row), 0);
  EXPECT_EQ(row.text->view(), "IF a THEN x = 2");
  EXPECT_NE(row.condition, nullptr);
  // The status is set anew along with the rule: the satisfied mark of the old rule must not
  // survive on a rule whose condition has not been evaluated.
  EXPECT_EQ(row.status, kStatusUndeterminedCondition);
}

TEST(Parser, PowerNeedsAComplexBaseAndARealExponent) {
  // The real exponent of POWER takes the shared zero cell; POWER with a real
  // base is refused.
  TestCompiler tc;
  std::unique_ptr<CompiledRule> expr;
  // The complex exponent is refused first, whatever the base. With a real exponent, the next text
  // fails on its real base instead, with a different message.
  EXPECT_EQ(tc.compiler().compile_expression("POWER(2, (1, 0))", expr), Msg::kComplexWhereReal);
  EXPECT_EQ(tc.compiler().compile_expression("POWER(2, 3)", expr), Msg::kMixedRealComplex);
  EXPECT_EQ(expr, nullptr);
}

// ---- The variable sheet ---------------------------------------------------

TEST(Parser, NewVariablesAreShownAndTakenOffAgainOnFailure) {
  // Variables live in two places, the variable table and the sheet shown to the user. This test
  // follows z through both: a failed rule takes it off the sheet only.
  TestCompiler tc;
  RuleListModel model(tc.compiler());
  ASSERT_EQ(model.add_rule("x = y + 1"), 0);
  ASSERT_EQ(model.variable_count(), 2);
  EXPECT_EQ(tc.ctx.names.name_text(model.variable(0)->name), "x");
  EXPECT_EQ(tc.ctx.names.name_text(model.variable(1)->name), "y");
  // Two new variables cause one redraw, so the redraw belongs to the rule and not to each
  // variable.
  EXPECT_EQ(model.redraws(), 1);

  // A rule naming known variables only does not redraw.
  ASSERT_EQ(model.add_rule("y = x"), 0);
  EXPECT_EQ(model.redraws(), 1);

  // The failing rule's new variable leaves the sheet but stays in the table.
  EXPECT_EQ(model.add_rule("z = x +"), Msg::kMissingOperand);
  // Only z was new in the failing rule, so the count falls back to 2. The x it also mentions was
  // shown before and stays.
  EXPECT_EQ(model.variable_count(), 2);
  VariableRecord* z = model.find_variable("z");
  ASSERT_NE(z, nullptr);

  // Typing it again finds the same record and shows it.
  ASSERT_EQ(model.add_rule("z = 3"), 0);
  // The same pointer means the record was reused, so anything that already refers to z remains
  // valid.
  EXPECT_EQ(model.find_variable("z"), z);
  EXPECT_EQ(model.variable(2), z);
}

TEST(Parser, ExpressionsCreateVariablesWithoutShowingThem) {
  TestCompiler tc;
  RuleListModel model(tc.compiler());
  std::unique_ptr<CompiledRule> expr;
  ASSERT_EQ(tc.compiler().compile_expression("speed * 2", expr), 0);
  // The compiled expression is given up before the checks, so the variable found below exists
  // without any rule or expression using it.
  expr.reset();
  EXPECT_EQ(model.variable_count(), 0);
  EXPECT_NE(model.find_variable("speed"), nullptr);
  // Creating variables off the sheet must not stay in force after the expression. If this flag
  // stayed false, the next rule could not show its variables.
  EXPECT_TRUE(tc.ctx.variables.add_to_sheet);
  // A rule then shows it.
  ASSERT_EQ(model.add_rule("speed = 3"), 0);
  EXPECT_EQ(model.variable_count(), 1);
}

// A symbolic literal carries the handle of its name in its value. That handle, used as a key in
// the variable table, must lead to the variable on the left side, so both spellings resolve to one
// name.
TEST(Parser, SymbolicLiteralAndVariableShareTheName) {
  TestCompiler tc;
  RuleRow row;
  ASSERT_EQ(tc.compiler().compile_rule("speed = 'speed", row), 0);
  const ValueCell* literal = row.nodes->args[1];
  // The value must be a symbol before a handle is taken from it on the next line.
  ASSERT_TRUE(is_symbol(literal->value));
  VariableRecord* var = tc.ctx.variables.find(symbol_handle_of(literal->value));
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(&var->cell, row.nodes->args[0]);
}

// ---- Loading ---------------------------------------------------------------

TEST(Parser, LoadingKeepsUnparsedRules) {
  TestCompiler tc;
  RuleListModel model(tc.compiler());
  Compiler& comp = tc.compiler();
  // The flag changes how errors are reported: a text that would otherwise be refused is accepted
  // with 0 and kept as an unparsed row, so a stored model does not lose the rule.
  comp.loading = true;
  ASSERT_EQ(model.add_rule("a = b + ("), 0);
  RuleRow* row = model.rule_row(0);
  EXPECT_EQ(row->status, kStatusUnparsed);
  EXPECT_EQ(row->nodes, nullptr);
  EXPECT_EQ(row->text->view(), "a = b + (");
  // Since add_rule returned 0, this flag is what tells the caller that some rule did not parse.
  EXPECT_TRUE(comp.parser_errors_while_loading);

  // Good rules compile, but their variables are always taken off the sheet.
  ASSERT_EQ(model.add_rule("c = d"), 0);
  EXPECT_EQ(model.rule_row(1)->status, kStatusUnsatisfied);
  EXPECT_EQ(model.variable_count(), 0);

  // Expressions never take the unparsed path.
  std::unique_ptr<CompiledRule> expr;
  EXPECT_EQ(comp.compile_expression("1 +", expr), Msg::kMissingOperand);
}

// ---- Memory -------------------------------------------------------------------

TEST(Parser, FailedCompilationsGiveBackEverythingButVariables) {
  TestCompiler tc;
  RuleRow row;
  // Make every variable first, so only the compilation's own objects count.
  ASSERT_EQ(tc.compiler().compile_rule("q = a + b + c + d + r + t", row), 0);
  // Taken while row holds the first rule. The failing texts leave the row unchanged, so its memory
  // is part of the baseline throughout.
  std::size_t before = tc.memory.used();
  // The texts break off at different depths: with open parentheses, after a finished condition,
  // inside complex pairs and after several complete nodes. Each leaves different partial objects
  // to be given back.
  const char* failing[] = {
      "a = b + (",
      "IF a > 0 THEN b = SIN((1, 2))",
      "IF a > (b THEN",
      "(q, r) = DIVIDE(17, 5) + 1",
      "(a, b) = POWER(c, 2)",
      "a = 'x + 'y + (1, 2, 3)",
      "a = 1 + 2 + 3 + 4 + ",
      "a = ((1, 2), (3, 4))",
  };
  for (const char* text : failing) {
    EXPECT_NE(tc.compiler().compile_rule(text, row), 0) << text;
    // Only new names (of the symbolic literals) may remain.
    if (std::string(text).find('\'') == std::string::npos) {
      EXPECT_EQ(tc.memory.used(), before) << text;
    } else {
      // The names x and y may stay behind, so the baseline moves up. Otherwise the texts after
      // this one would be measured against a count that is too low.
      before = tc.memory.used();
    }
  }
}

TEST(Parser, ChargesTheCompactRecordSizes) {
  TestCompiler tc;
  RuleRow warm;
  // Creates x and y beforehand, so the difference measured below holds nothing but the second rule
  // itself.
  ASSERT_EQ(tc.compiler().compile_rule("x = y", warm), 0);
  const std::size_t before = tc.memory.used();
  {
    RuleRow row;
    ASSERT_EQ(tc.compiler().compile_rule("x = y + 1", row), 0);
    // Two nodes (12 + 2 per argument each), three cells (12 each) and the
    // text copy (8 + its 9 characters).
    EXPECT_EQ(tc.memory.used() - before, 2 * (12 + 4) + 3 * 12 + (8 + 9));
  }
  // The row has left its scope, and its destruction must return all it was charged.
  EXPECT_EQ(tc.memory.used(), before);
}

// Raises the memory limit in steps of 2 bytes until the text compiles, so that the allocation that
// fails moves step by step through the whole compilation.
TEST(Parser, OutOfMemoryAtEveryStepFailsCleanly) {
  // One text with a condition, a complex equation, functions, constants and a symbolic literal, to
  // make the compiler allocate many kinds of objects.
  const std::string text = "IF a > 0 THEN (q, r) = DIVIDE(17, 5) + (SIN(b), 'c)";
  bool succeeded = false;
  for (std::size_t budget = 0; budget < 2000 && !succeeded; budget += 2) {
    // A new compiler for every budget, so nothing allocated in one round helps the next.
    TestCompiler tc(budget);
    tc.compiler().loading = (budget % 4) == 0;  // out of memory fails even while loading
    RuleRow row;
    const int m = tc.compiler().compile_rule(text, row);
    if (m == 0) {
      succeeded = true;
      // While loading, 0 is also returned for a rule kept unparsed. The status shows that the rule
      // was really compiled.
      EXPECT_EQ(row.status, kStatusUndeterminedCondition);
    } else {
      // Running out of memory must be reported as such at every step and never as a syntax error
      // in a correct text.
      ASSERT_EQ(m, Msg::kParserOutOfMemory) << budget;
      EXPECT_EQ(row.nodes, nullptr);
    }
  }
  // Without this, a loop that used up all its budgets on failures would pass unnoticed.
  EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace calvox
