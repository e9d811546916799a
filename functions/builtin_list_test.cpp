/*
 * Compares the built-in function list with the records it produces, then tries the list through
 * the compiler. Each test builds a fresh Instance, whose constructor adds the functions to the
 * operator records that the table already holds. The first test walks list and table side by side;
 * the others judge by the message a rule text yields or by the nodes left in a RuleRow. Rules are
 * only compiled here, so no test depends on a computed value.
 */
#include "functions/builtin_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/compiler.h"

namespace calvox {
namespace {

// The member order matters: ctx is built on memory, so memory must be declared first and is
// destroyed last.
struct Instance {
  Instance() : ctx(memory) { register_builtin_functions(ctx.operators); }
  // The row is thrown away, so this serves callers that need only the message; 0 means that the
  // rule compiled.
  int rule(const std::string& text) {
    RuleRow row;
    return ctx.compiler.compile_rule(text, row);
  }
  Memory memory;
  CompilerContext ctx;
};

// Builds a call with distinct variables: ("MIN", 2) gives "MIN(a0, a1)", and a count of 0 gives
// empty parentheses.
std::string call(std::string_view name, int args) {
  std::string s = std::string(name) + "(";
  for (int i = 0; i < args; ++i) s += (i ? ", a" : "a") + std::to_string(i);
  return s + ")";
}

TEST(BuiltinList, RegistersFiftySevenCompleteRecordsAfterTheOperators) {
  Instance in;
  const auto list = builtin_list();
  ASSERT_EQ(list.size(), 57u);
  const auto& records = in.ctx.operators.records();
  ASSERT_EQ(records.size(), 25u + 57u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The 25 operator records come first, so entry i sits at 25 + i: ERF at 25, SQRT at 81.
    const OperatorRecord* r = records[25 + i];
    const FunctionEntry& e = list[i];
    EXPECT_EQ(r->name, e.name);
    EXPECT_EQ(r->form, e.form) << r->name;
    EXPECT_EQ(r->min_args, e.min_args) << r->name;
    EXPECT_EQ(r->max_args, e.max_args) << r->name;
    EXPECT_EQ(r->extra, e.extra) << r->name;
    EXPECT_TRUE(r->is_function()) << r->name;
    EXPECT_EQ(r->left, Precedence::kFunction) << r->name;
    EXPECT_EQ(r->right, Precedence::kFunction) << r->name;
    // The record carries the entry's handlers and node solver; the generic
    // node solvers are not installed in this instance.
    EXPECT_EQ(r->node_solver, e.node_solver) << r->name;
    // An entry without handlers must leave the pointer null, not aim it at an empty block.
    if (e.handlers.empty()) {
      EXPECT_EQ(r->handlers, nullptr) << r->name;
    } else {
      ASSERT_NE(r->handlers, nullptr) << r->name;
      EXPECT_EQ(r->handlers->evaluate, e.handlers.evaluate) << r->name;
      EXPECT_EQ(r->handlers->check, e.handlers.check) << r->name;
      EXPECT_EQ(r->handlers->inverse[0], e.handlers.inverse[0]) << r->name;
      EXPECT_EQ(r->handlers->inverse[1], e.handlers.inverse[1]) << r->name;
    }
    // Lookup by name must return this very record, so no other record may hide it.
    EXPECT_EQ(in.ctx.operators.find(r->name), r);
    names.insert(r->name);
  }
  EXPECT_EQ(names.size(), 57u);
  EXPECT_EQ(list.front().name, "ERF");
  EXPECT_EQ(list.back().name, "SQRT");
  const auto& o = in.ctx.operators.ops();
  EXPECT_EQ(o.divide_fn, in.ctx.operators.find("DIVIDE"));
  EXPECT_EQ(o.power_fn, in.ctx.operators.find("POWER"));
  EXPECT_EQ(o.rcis, in.ctx.operators.find("rcis"));
  EXPECT_EQ(o.rcisd, in.ctx.operators.find("Rcisd"));
  // These four are also reached directly through ops(), and their extra cell must be marked as
  // passed on.
  for (const OperatorRecord* r : {o.divide_fn, o.power_fn, o.rcis, o.rcisd})
    EXPECT_EQ(r->extra, ExtraCell::kPassedOn) << r->name;
}

TEST(BuiltinList, EveryFunctionCompilesWithinItsArgumentCounts) {
  Instance in;
  for (const FunctionEntry& e : builtin_list()) {
    // Functions with a second result need a complex pair to receive it.
    const bool pair_result = e.name == "RCIS" || e.name == "RCISD" || e.name == "DIVIDE";
    const std::string lhs = pair_result ? "(x, y) = " : "x = ";
    // POWER needs a complex base, so the generated real arguments would not compile; it gets its
    // own pair of rules.
    if (e.name == "POWER") {
      EXPECT_EQ(in.rule("(x, y) = POWER((a, b), n)"), 0);
      EXPECT_EQ(in.rule("x = POWER(a, n)"), Msg::kMixedRealComplex);
      continue;
    }
    EXPECT_EQ(in.rule(lhs + call(e.name, e.min_args)), 0) << e.name;
    if (e.min_args > 0) {
      EXPECT_EQ(in.rule(lhs + call(e.name, e.min_args - 1)), Msg::kTooFewArguments) << e.name;
    }
    // Functions with a limit of 10 or more skip the upper bound; the next test gives SUM 17
    // arguments instead.
    if (e.max_args < 10) {
      EXPECT_EQ(in.rule(lhs + call(e.name, e.max_args)), 0) << e.name;
      EXPECT_EQ(in.rule(lhs + call(e.name, e.max_args + 1)), Msg::kTooManyArguments) << e.name;
    }
  }
}

TEST(BuiltinList, EdgeCasesOfTheList) {
  Instance in;
  const struct {
    const char* text;
    int message;
  } cases[] = {
      {"x = MIN()", Msg::kTooFewArguments},
      {"x = AND()", Msg::kNone},
      {"x = OR()", Msg::kNone},
      {"x = ROUND(a, b, c)", Msg::kTooManyArguments},
      {"x = POLY(a)", Msg::kTooFewArguments},
      {"x = sqrt(4) + SQRT(4) + Sqrt(4)", Msg::kNone},
      {"x = SQR(4)", Msg::kUndefinedFunction},
      {"x = PI() * E()", Msg::kNone},
      {"x = SUM(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q)", Msg::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(in.rule(c.text), c.message) << c.text;

  // PI() is the constant; PI alone is a variable.
  RuleRow row;
  ASSERT_EQ(in.ctx.compiler.compile_rule("x = PI() + PI", row), 0);
  // The nodes follow evaluation order: the call PI() comes first with no arguments, then the sum
  // that reads its result cell.
  const Node* pi = row.nodes;
  EXPECT_EQ(pi->op, in.ctx.operators.find("PI"));
  EXPECT_EQ(pi->arg_count, 0);
  const Node* plus = pi->next;
  EXPECT_EQ(plus->args[0], pi->result);
  EXPECT_EQ(plus->args[1], &in.ctx.variables.find_or_create("PI")->cell);

  // The same function whatever the letter case.
  RuleRow a, b;
  ASSERT_EQ(in.ctx.compiler.compile_rule("y = sqrt(4)", a), 0);
  ASSERT_EQ(in.ctx.compiler.compile_rule("y = SQRT(4)", b), 0);
  EXPECT_EQ(a.nodes->op, b.nodes->op);
}

}  // namespace
}  // namespace calvox
