/*
 * Runs the operator handlers directly on an Evaluator: a test pushes the operands, the deeper one
 * first, calls the handler, then reads the error code and pops the result. The plain forms that
 * bypass the stack are held against those handlers bit by bit. Further tests go up a level, to
 * equate() on single cells, to relations solved inside whole rules, and to the records that
 * registration fills. Where an evaluator is shared by handler cases it is reset before each one,
 * because a failing case leaves its error code behind.
 */
#include "solver/operator_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "solver/direct_solver.h"
#include "solver/solver_test_support.h"

namespace calvox {
namespace {

// One row of the table in SpecialCases. Where code is not 0 the result field is a filler and is
// not compared.
struct HandlerCase {
  const char* what;
  Handler handler;
  double a, b;    // a below b
  int code;       // expected evaluation error code
  double result;  // expected result when the code is 0
};

// The root handler (ROOT, and ^ solved for its base) against a long double
// reference over the whole range: within 2 units in the last place.
TEST(OperatorHandlers, RootIsAccurateOverTheRange) {
  Evaluator ev;
  const double exponents[] = {2, 3, 5, 0.5, 7.3, -2, -3, 1.5, 100};
  for (double f : exponents) {
    // Steps of 7 from -300 end at 295, so c runs from 1.2345E-300 to 1.2345E295.
    for (int e = -300; e <= 300; e += 7) {
      const double c = 1.2345 * std::pow(10.0, e);
      // Dividing 1.0L keeps the reciprocal in long double. An exponent rounded to double first
      // would put its error, multiplied by the logarithm of c, into the reference.
      const long double want = std::pow(static_cast<long double>(c), 1.0L / f);
      // Skips roots that are no normal double. Exponent 0.5 squares c: 1.2345E155 would give about
      // 1.5E310, too large, and 1.2345E-160 about 1.5E-320, too small. The negated form of the
      // first test also skips a NaN.
      if (!(want < std::numeric_limits<double>::max()) || want < std::numeric_limits<double>::min())
        continue;
      ev.reset();
      ev.push(c);
      ev.push(f);
      op_root(ev);
      ASSERT_EQ(ev.error(), 0) << c << " root " << f;
      const double got = ev.pop();
      const double w = static_cast<double>(want);
      // The gap from w up to the next double; w is positive here because c is.
      const double ulp = std::nextafter(w, HUGE_VAL) - w;
      EXPECT_LE(std::fabs(got - w), 2 * ulp) << c << " root " << f << " gave " << got;
    }
  }
  // x^2 = 1E300 solved for x shows 1E150, not 9.99999999999988E149.
  ev.reset();
  ev.push(1E300);
  ev.push(2);
  op_root(ev);
  // Compared exactly, which is stricter than the 2 units allowed in the loop above.
  EXPECT_EQ(ev.pop(), 1E150);
}

TEST(OperatorHandlers, SpecialCases) {
  const double sym = make_symbol(7);
  // The codes follow the handlers' contract: 3 is division by zero, 7 a symbolic argument, 8 an
  // undetermined quotient, 9 an undetermined power and 13 no real answer; 4 is the overflow. The
  // row (-2)^2.9999999 counts the exponent as odd, hence the negative result, yet computes the
  // magnitude with the exponent as given.
  const HandlerCase cases[] = {
      {"(-8)^3", op_power, -8, 3, 0, -512},
      {"(-8)^2", op_power, -8, 2, 0, 64},
      {"(-8)^0.5", op_power, -8, 0.5, 13, 0},
      {"(-2)^2.9999999", op_power, -2, 2.9999999, 0, -std::pow(2, 2.9999999)},
      {"(-2)^-1", op_power, -2, -1, 0, -0.5},
      {"0^-1", op_power, 0, -1, 0, 0},
      {"0^0", op_power, 0, 0, 9, 0},
      {"4^0.5", op_power, 4, 0.5, 0, 2},
      {"10^400 overflows", op_power, 10, 400, 4, 0},
      {"'a^2", op_power, sym, 2, 7, 0},
      {"root(-27, 3)", op_root, -27, 3, 0, -3},
      {"root(4, 2)", op_root, 4, 2, 0, 2},
      {"root(-4, 2)", op_root, -4, 2, 13, 0},
      {"root(-4, 2.5)", op_root, -4, 2.5, 13, 0},
      {"root(0, 0)", op_root, 0, 0, 13, 0},
      {"root(0, 3)", op_root, 0, 3, 0, 0},
      {"root(1, 0)", op_root, 1, 0, 9, 0},
      {"root(1, 5)", op_root, 1, 5, 0, 1},
      {"root(5, 0)", op_root, 5, 0, 3, 0},
      {"root(-1, 0)", op_root, -1, 0, 13, 0},
      {"log(8, base 2)", op_base_log, 8, 2, 0, 3},
      {"log(-8, base -2)", op_base_log, -8, -2, 0, 3},
      {"log(4, base -2)", op_base_log, 4, -2, 0, 2},
      {"log(8, base -2)", op_base_log, 8, -2, 13, 0},
      {"log(-4, base -2)", op_base_log, -4, -2, 13, 0},
      {"log(-8, base 2)", op_base_log, -8, 2, 13, 0},
      {"log(5, base 1)", op_base_log, 5, 1, 13, 0},
      {"log(1, base 1)", op_base_log, 1, 1, 9, 0},
      {"log(1, base 3)", op_base_log, 1, 3, 0, 0},
      {"log(1, base 0)", op_base_log, 1, 0, 0, 0},
      {"log(0, base 0)", op_base_log, 0, 0, 9, 0},
      {"log(5, base 0)", op_base_log, 5, 0, 13, 0},
      {"log(0, base 2)", op_base_log, 0, 2, 13, 0},
      {"log(-1, base -1)", op_base_log, -1, -1, 13, 0},
      {"swapped log(2, 8)", op_swapped_base_log, 2, 8, 0, 3},
      {"6 / 3", op_checked_divide, 6, 3, 0, 2},
      {"0 / 0", op_checked_divide, 0, 0, 8, 0},
      {"5 / 0", op_checked_divide, 5, 0, 3, 0},
      {"5 / -0", op_checked_divide, 5, -0.0, 3, 0},
      {"reversed 3, 6", op_reversed_checked_divide, 3, 6, 0, 2},
      {"reversed 0, 5", op_reversed_checked_divide, 0, 5, 3, 0},
      {"reverse subtract", op_reverse_subtract, 3, 10, 0, 7},
  };
  Evaluator ev;
  for (const HandlerCase& c : cases) {
    ev.reset();
    ev.push(c.a);
    ev.push(c.b);
    c.handler(ev);
    EXPECT_EQ(ev.error(), c.code) << c.what;
    // The value is read only after an expected success that did happen; an unexpected error has
    // already been reported by the line above.
    if (c.code == 0 && ev.error() == 0) {
      EXPECT_EQ(ev.depth(), 1) << c.what;
      // The tolerance is relative for results above 1 in size and absolute below: 5.12E-10 for
      // -512, but 1E-12 for 0.5.
      EXPECT_NEAR(ev.pop(), c.result, 1e-12 * std::max(1.0, std::fabs(c.result))) << c.what;
    }
  }
}

// Wherever the plain form of a handler applies, it gives the handler's result
// to the bit, with no error; every plain handler has such cases.
TEST(OperatorHandlers, PlainFormsAgreeWithTheirHandlers) {
  const struct {
    const char* name;
    Handler h;
  } binary[] = {{"add", op_add},
                {"subtract", op_subtract},
                {"reverse subtract", op_reverse_subtract},
                {"multiply", op_multiply},
                {"divide", op_checked_divide},
                {"power", op_power}},
    unary[] = {{"negate", op_negate}, {"identity", op_identity}};
  // The list needs 2.0, the one exponent op_power's plain form takes; without it that handler
  // would have no case. 1E308 and 1E200 provoke overflow, the zeros test divisors of both signs,
  // and the last four are not numbers.
  const double values[] = {0.0,     -0.0,           1.0,      -2.5,      2.0,
                           3.0,     1e308,          -1e308,   1e-310,    1e200,
                           -1e-200, make_symbol(3), HUGE_VAL, -HUGE_VAL, std::nan("")};
  // Compares bytes because == takes 0.0 and -0.0 as equal, and 0.0 * -2.5 must give -0.0 on both
  // roads.
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const auto& c : binary) {
    int applied = 0;
    for (double x : values)
      for (double y : values) {
        double r;
        // A refusal is no failure: 1E308 + 1E308 overflows and belongs to the handler. r may not
        // be read after one.
        if (!plain_binary(c.h, x, y, r)) continue;
        ++applied;
        Evaluator ev;
        ev.push(x);
        ev.push(y);
        c.h(ev);
        ASSERT_EQ(ev.error(), 0) << c.name << ": " << x << ", " << y;
        ASSERT_EQ(ev.depth(), 1);
        EXPECT_TRUE(same(ev.pop(), r)) << c.name << ": " << x << ", " << y;
      }
    // Without this count a plain form that refused everything would pass the loop unnoticed.
    EXPECT_GT(applied, 0) << c.name;
  }
  for (const auto& c : unary) {
    int applied = 0;
    for (double x : values) {
      double r;
      if (!plain_unary(c.h, x, r)) continue;
      ++applied;
      Evaluator ev;
      ev.push(x);
      c.h(ev);
      ASSERT_EQ(ev.error(), 0) << c.name << ": " << x;
      EXPECT_TRUE(same(ev.pop(), r)) << c.name << ": " << x;
    }
    EXPECT_GT(applied, 0) << c.name;
  }
  // Any other handler, and none, is left to be called.
  for (Handler h : {Handler{op_root}, Handler{op_base_log}, Handler{nullptr}}) {
    double r;
    // Operands 1 and 2 suit every plain form, even the power, so the refusal can come only from
    // the handler. A null handler is merely compared, not called.
    EXPECT_FALSE(plain_binary(h, 1.0, 2.0, r));
    EXPECT_FALSE(plain_unary(h, 1.0, r));
  }
}

TEST(OperatorHandlers, ParityAcceptsNearIntegers) {
  struct Case {
    // Even and odd are not opposites: 2.5 is neither.
    double y;
    bool even, odd;
  };
  const Case cases[] = {
      {0, true, false},    {3.9999999, true, false}, {2.9999999, false, true},  {-3, false, true},
      {2.5, false, false}, {1e-7, true, false},      {-4.0000001, true, false},
  };
  Evaluator ev;
  for (const Case& c : cases) {
    EXPECT_EQ(is_even(ev, c.y), c.even) << c.y;
    EXPECT_EQ(is_odd(ev, c.y), c.odd) << c.y;
    // The evaluator is shared by all cases, so neither test may leave a value on its stack.
    EXPECT_TRUE(ev.empty());
  }
}

// The six relations on numbers, each for a below, equal to and above b.
TEST(OperatorHandlers, RelationsGiveOneOrZero) {
  struct Case {
    const char* op;
    double below, equal, above;
  };
  const Case cases[] = {
      {"=", 0, 1, 0},  {"<>", 1, 0, 1}, {"><", 1, 0, 1}, {"<", 1, 0, 0},  {">=", 0, 1, 1},
      {"=>", 0, 1, 1}, {">", 0, 0, 1},  {"<=", 1, 1, 0}, {"=<", 1, 1, 0},
  };
  for (const Case& c : cases) {
    testing::SolverWorld w;
    const std::string op = c.op;
    // The parentheses make the tested operator a relation inside the rule: in "r1 = (1 = 2)" the
    // first sign is the equation and the second yields 0.
    ASSERT_EQ(w.rule("r1 = (1 " + op + " 2)"), 0) << op;
    ASSERT_EQ(w.rule("r2 = (2 " + op + " 2)"), 0) << op;
    ASSERT_EQ(w.rule("r3 = (3 " + op + " 2)"), 0) << op;
    EXPECT_TRUE(w.solver.direct_solve());
    EXPECT_EQ(w.cell("r1").value, c.below) << op;
    EXPECT_EQ(w.cell("r2").value, c.equal) << op;
    EXPECT_EQ(w.cell("r3").value, c.above) << op;
  }
}

TEST(OperatorHandlers, EquateCopiesOrCompares) {
  struct Case {
    ValueCell a, b;
    bool progress;
    int status;
    double a_after, b_after;
  };
  // Symbol handle 3 is deliberately met by the number 3 below: a symbol and a number are not
  // comparable, even when the handle has the same figure.
  const double red = make_symbol(3), blue = make_symbol(4);
  const Case cases[] = {
      {{kUnknown, 0, {}}, {kUnknown, 0, {}}, false, kStatusUnsatisfied, 0, 0},
      {{kUnknown, 0, {}}, {kConstant, 2, {}}, true, kStatusSatisfied, 2, 2},
      {{kInput, 3, {}}, {kUnknown, 0, {}}, true, kStatusSatisfied, 3, 3},
      {{kInput, 3, {}}, {kComputed, 3.000001, {}}, true, kStatusSatisfied, 3, 3.000001},
      {{kInput, 3, {}}, {kComputed, 4, {}}, true, kStatusInconsistent, 3, 4},
      {{kInput, red, {}}, {kConstant, 3, {}}, true, kStatusInvalidSymbolic, red, 3},
      {{kInput, red, {}}, {kConstant, blue, {}}, true, kStatusInconsistent, red, blue},
  };
  Evaluator ev;
  DirectSolver solver(ev);
  // Taken by value, since equate() writes into the cells it is given.
  for (Case c : cases) {
    Node node;
    EXPECT_EQ(equate(solver, node, c.a, c.b), c.progress);
    EXPECT_EQ(node.status, c.status);
    // Comparing bits serves numbers and symbols alike, and shows that two known cells are left as
    // they were: 3 and 3.000001 count as equal, but neither is adjusted to the other.
    EXPECT_EQ(value_bits(c.a.value), value_bits(c.a_after));
    EXPECT_EQ(value_bits(c.b.value), value_bits(c.b_after));
    if (c.progress) {
      EXPECT_TRUE(is_known(&c.a) && is_known(&c.b));
    }
  }
  // The copied side becomes a computed value whatever the known side was.
  ValueCell a{kUnknown, 0, {}}, b{kConstant, red, {}};
  Node node;
  equate(solver, node, a, b);
  EXPECT_EQ(a.state, kComputed);
  EXPECT_EQ(symbol_handle_of(a.value), 3);
}

TEST(OperatorHandlers, RegistrationFillsTheOperatorRecords) {
  testing::SolverWorld w;
  const OperatorTable::Operators& o = w.ctx.operators.ops();
  for (const OperatorRecord* r :
       {o.identity, o.negate, o.add, o.subtract, o.multiply, o.divide, o.power}) {
    // Must stop the test on failure, as the next lines read through the pointer.
    ASSERT_NE(r->handlers, nullptr) << r->name;
    EXPECT_NE(r->handlers->evaluate, nullptr) << r->name;
    // inverse[0] solves for the first operand, which unary and binary operators both have.
    EXPECT_NE(r->handlers->inverse[0], nullptr) << r->name;
    EXPECT_EQ(r->handlers->check, nullptr) << r->name;
  }
  // The exact function matters: dispatch_recording() compares node_solver with these addresses to
  // choose how a step is recorded, and any solver it does not recognise is recorded as a call.
  EXPECT_EQ(o.identity->node_solver, &DirectSolver::unary_node_solver);
  EXPECT_EQ(o.add->node_solver, &DirectSolver::binary_node_solver);
  EXPECT_EQ(o.equation->node_solver, &equation_node_solver);
  EXPECT_EQ(o.less_equal->node_solver, &relational_node_solver);
  EXPECT_EQ(w.ctx.operators.find("PI")->node_solver, &DirectSolver::constant_node_solver);
  // The grouping records stay without solvers and handlers.
  EXPECT_EQ(o.open->node_solver, nullptr);
  EXPECT_EQ(o.comma->handlers, nullptr);
}

}  // namespace
}  // namespace calvox
