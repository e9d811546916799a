#include "compiler/operator_table.h"

#include <gtest/gtest.h>

#include "compiler/node.h"

namespace calvox {
namespace {

TEST(OperatorTable, OperatorsInRegistrationOrder) {
  OperatorTable t;
  const struct {
    const char* name;
    int min, max, left, right;
  } expected[] = {
      {"(", 1, 1, 2, 13},   {")", 0, 0, 12, 14},  {",", 0, 0, 12, 14},  {" ", 1, 1, 6, 6},
      {"|", 1, 1, 4, 5},    {"+", 2, 2, 10, 10},  {"-", 2, 2, 10, 10},  {"*", 2, 2, 8, 8},
      {"/", 2, 2, 8, 8},    {"^", 2, 2, 3, 5},    {"=", 2, 2, 18, 18},  {"=", 2, 2, 11, 11},
      {"<", 2, 2, 11, 11},  {">", 2, 2, 11, 11},  {">", 2, 2, 11, 11},  {">", 2, 2, 11, 11},
      {">", 2, 2, 11, 11},  {"&", 1, 1, 4, 5},    {"&", 2, 2, 10, 10},  {"&", 2, 2, 10, 10},
      {"&", 2, 2, 8, 8},    {"&", 2, 2, 8, 8},    {"&", 2, 2, 18, 18},  {"&", 2, 2, 11, 11},
      {"&", 2, 2, 11, 11},
  };
  ASSERT_EQ(t.records().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const OperatorRecord& r = *t.records()[i];
    EXPECT_EQ(r.name, expected[i].name) << i;
    EXPECT_EQ(r.min_args, expected[i].min) << i;
    EXPECT_EQ(r.max_args, expected[i].max) << i;
    EXPECT_EQ(r.left, expected[i].left) << i;
    EXPECT_EQ(r.right, expected[i].right) << i;
    EXPECT_EQ(r.complex_form, i >= 17) << i;
  }
  const auto& o = t.ops();
  EXPECT_EQ(o.open, t.records()[0]);
  EXPECT_EQ(o.c_not_equal, t.records().back());

  // Relations: (want, polarity).
  const struct {
    const OperatorRecord* r;
    int want, polarity;
  } relations[] = {{o.equal, 0, 1},         {o.not_equal, 0, 0}, {o.less, -1, 1},
                   {o.greater_equal, -1, 0}, {o.greater, 1, 1},   {o.less_equal, 1, 0},
                   {o.c_equal, 0, 1},       {o.c_not_equal, 0, 0}};
  for (const auto& rel : relations) {
    EXPECT_EQ(rel.r->want, rel.want);
    EXPECT_EQ(rel.r->polarity, rel.polarity);
  }
}

TEST(OperatorTable, FunctionTableHoldsOnlyThePair66) {
  OperatorTable t;
  OperatorRecord* sqrt = t.register_unary_function("SQRT", nullptr, nullptr, nullptr);
  OperatorRecord* sqr2 = t.register_binary_operator("SQ2", 6, 6, nullptr, nullptr, nullptr, nullptr);
  OperatorRecord* op = t.register_binary_operator("%%", 8, 8, nullptr, nullptr, nullptr, nullptr);
  const struct {
    const char* name;
    const OperatorRecord* found;
  } cases[] = {
      {"SQRT", sqrt}, {"sqrt", sqrt}, {"Sqrt", sqrt}, {"SQR", nullptr},
      {"sq2", sqr2},  {"%%", nullptr}, {"+", nullptr}, {"", nullptr},
      {" ", t.ops().identity},  // the identity, which no name can reach
  };
  for (const auto& c : cases) EXPECT_EQ(t.find(c.name), c.found) << "[" << c.name << "]";
  EXPECT_FALSE(op->is_function());
  EXPECT_EQ(sqrt->argument_counts(), 0x0101);
  EXPECT_EQ(t.register_node_function("AND", 0, 99, nullptr)->argument_counts(), 99 << 8);
}

TEST(OperatorTable, RegistrationFormsFillTheRecord) {
  OperatorTable t;
  auto eval = [](Evaluator&) {};
  auto check = [](Evaluator&) { return 1; };
  auto solver = [](DirectSolver&, Node&) { return 0; };

  OperatorRecord* c = t.register_constant("PI", eval);
  EXPECT_EQ(c->form, RegistrationForm::kConstant);
  EXPECT_EQ(c->generic, GenericSolver::kConstant);
  EXPECT_EQ(c->max_args, 0);
  ASSERT_NE(c->handlers, nullptr);
  EXPECT_EQ(c->handlers->evaluate, +eval);

  OperatorRecord* u = t.register_unary_function("ABS", nullptr, nullptr, nullptr);
  EXPECT_EQ(u->handlers, nullptr);  // no handler given: no block
  EXPECT_EQ(u->generic, GenericSolver::kUnary);

  OperatorRecord* b = t.register_binary_operator("ATAN2", 6, 6, check, eval, eval, nullptr);
  ASSERT_NE(b->handlers, nullptr);
  EXPECT_EQ(b->handlers->check, +check);
  EXPECT_EQ(b->handlers->inverse[0], +eval);
  EXPECT_EQ(b->handlers->inverse[1], nullptr);

  OperatorRecord* n = t.register_node_function("MIN", 1, 100, solver);
  EXPECT_EQ(n->node_solver, +solver);
  EXPECT_EQ(n->handlers, nullptr);
  EXPECT_EQ(n->max_args, 100);

  OperatorRecord* g = t.register_record("G", 1, 3, 6, 6, solver, nullptr, nullptr, eval);
  EXPECT_EQ(g->form, RegistrationForm::kGeneral);
  ASSERT_NE(g->handlers, nullptr);
  EXPECT_EQ(g->handlers->inverse[0], +eval);

  // Generic node solvers reach the records registered before and after.
  auto s1 = [](DirectSolver&, Node&) { return 1; };
  auto s2 = [](DirectSolver&, Node&) { return 2; };
  auto s3 = [](DirectSolver&, Node&) { return 3; };
  EXPECT_EQ(t.ops().add->node_solver, nullptr);
  t.set_generic_solvers(s1, s2, s3);
  EXPECT_EQ(c->node_solver, +s1);
  EXPECT_EQ(u->node_solver, +s2);
  EXPECT_EQ(t.ops().identity->node_solver, +s2);
  EXPECT_EQ(t.ops().negate->node_solver, +s2);
  EXPECT_EQ(t.ops().power->node_solver, +s3);
  EXPECT_EQ(b->node_solver, +s3);
  EXPECT_EQ(n->node_solver, +solver);  // its own stays
  EXPECT_EQ(t.ops().equation->node_solver, nullptr);
  EXPECT_EQ(t.register_unary_function("EXP", nullptr, eval, nullptr)->node_solver, +s2);

  // Handler blocks can be attached, replaced and removed.
  t.set_handlers(*t.ops().add, HandlerBlock{eval, nullptr, {eval, eval}});
  ASSERT_NE(t.ops().add->handlers, nullptr);
  EXPECT_EQ(t.ops().add->handlers->inverse[1], +eval);
  t.set_handlers(*t.ops().add, HandlerBlock{});
  EXPECT_EQ(t.ops().add->handlers, nullptr);
}

TEST(OperatorTable, ComplexCounterpartsAndExtraResults) {
  OperatorTable t;
  const auto& o = t.ops();
  OperatorRecord* power = t.register_fixed_count("POWER", 2, 6, 6, nullptr);
  OperatorRecord* divide = t.register_fixed_count("DIVIDE", 2, 6, 6, nullptr);
  OperatorRecord* rcis = t.register_fixed_count("RCIS", 2, 6, 6, nullptr);
  OperatorRecord* rcisd = t.register_fixed_count("RCISD", 2, 6, 6, nullptr);
  OperatorRecord* poly = t.register_node_function("POLY", 2, 99, nullptr);
  OperatorRecord* pi = t.register_constant("PI", nullptr);
  EXPECT_EQ(o.power_fn, power);
  EXPECT_EQ(o.divide_fn, divide);
  EXPECT_EQ(o.rcis, rcis);
  EXPECT_EQ(o.rcisd, rcisd);

  const struct {
    const OperatorRecord* real;
    const OperatorRecord* counterpart;
  } cases[] = {
      {o.negate, o.c_negate},   {o.add, o.c_add},           {o.subtract, o.c_subtract},
      {o.multiply, o.c_multiply}, {o.divide, o.c_divide},   {o.equation, o.c_equation},
      {o.equal, o.c_equal},     {o.not_equal, o.c_not_equal}, {power, power},
      {o.power, nullptr},       {o.less, nullptr},          {o.greater, nullptr},
      {o.identity, nullptr},    {divide, nullptr},          {poly, nullptr},
      {pi, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(t.complex_counterpart(*c.real), c.counterpart) << c.real->name;

  for (const OperatorRecord* r : {divide, power, rcis, rcisd, o.c_add, o.c_negate, o.c_equation})
    EXPECT_EQ(r->extra, ExtraCell::kPassedOn) << r->name;
  for (const OperatorRecord* r : {o.c_equal, o.c_not_equal}) EXPECT_EQ(r->extra, ExtraCell::kUnused);
  for (const OperatorRecord* r : {o.add, o.equation, poly, pi}) EXPECT_FALSE(r->has_extra_result());
}

}  // namespace
}  // namespace calvox
