// Textbook models solved by the Iterative Solver with the real built-in
// functions: each converges from a reasonable guess to its known solution.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/rule_list_model.h"
#include "eval/evaluator.h"
#include "functions/builtins.h"
#include "solver/direct_solver.h"
#include "solver/iterative.h"
#include "solver/solver_test_support.h"

namespace calvox {
namespace {

// Holds one complete solver setup, so that each textbook model gets its own variables, rules and
// statuses and nothing carries over from the one before.
struct ModelWorld {
  ModelWorld()
      : memory(64 * 1024),
        ctx(memory),
        model(ctx.compiler),
        solver(ev, &model),
        iter(solver, ctx.operators, screen, &memory) {
    register_builtins(ctx.operators);
  }
  ValueCell& cell(std::string_view name) { return ctx.variables.find_or_create(name)->cell; }
  void set(std::string_view name, double v, std::int16_t state) {
    ValueCell& c = cell(name);
    c.state = state;
    c.value = v;
  }

  // Members are constructed in this order whatever the initializer list says: ctx needs memory,
  // model needs ctx, solver needs ev and model, and iter needs nearly all of them.
  testing::NoSolverScreen screen;
  Memory memory;
  CompilerContext ctx;
  RuleListModel model;
  Evaluator ev;
  DirectSolver solver;
  IterativeSolver iter;
};

using Values = std::vector<std::pair<const char*, double>>;

struct TextbookModel {
  const char* what;
  std::vector<const char*> rules;
  Values inputs;
  Values guesses;
  Values solution;
};

// Colebrook: 1/sqrt(f) = -2 log10(k/3.7 + 2.51/(Re sqrt(f))), solved here by
// the fixed-point iteration on 1/sqrt(f), which converges for these values.
double colebrook(double k, double re) {
  // The start value hardly matters. For k = 1e-4 and re = 1e5, s goes 0.1, 9.06, 7.19, 7.37, 7.35
  // and settles there, so f is about 0.0185.
  double s = 0.1;  // 1/sqrt(f)
  for (int i = 0; i < 200; ++i) s = -2.0 * std::log10(k / 3.7 + 2.51 * s / re);
  return 1.0 / (s * s);
}

// Computed forward so that the solver has to recover the rate: 10000 at 0.01 over 36 months gives
// about 332.14. A rate of 0 would divide 0 by 0.
double payment(double loan, double rate, double months) {
  return loan * rate / (1.0 - std::pow(1.0 + rate, -months));
}

TEST(IterativeModels, TextbookModelsConverge) {
  // The guesses also pick the root. The circle system is solved by (3, 4) too, and the complex
  // equation by (-1, -2), so another guess may converge to a solution not listed here.
  const TextbookModel models[] = {
      {"Kepler's equation",
       {"M = E - ecc * SIN(E)"},
       {{"M", 1.0}, {"ecc", 0.5}},
       {{"E", 1.0}},
       {{"E", 1.4987011335178282}}},
      {"Colebrook friction factor",
       {"1 / SQRT(f) = -2 * LOG(k / 3.7 + 2.51 / (Re * SQRT(f)))"},
       {{"k", 1e-4}, {"Re", 1e5}},
       {{"f", 0.02}},
       {{"f", colebrook(1e-4, 1e5)}}},
      {"loan interest rate from its payment",
       {"P = L * r / (1 - (1 + r) ^ (-n))"},
       {{"P", payment(10000, 0.01, 36)}, {"L", 10000}, {"n", 36}},
       {{"r", 0.02}},
       {{"r", 0.01}}},
      {"2 x 2 nonlinear system",
       {"x^2 + y^2 = 25", "x * y = 12"},
       {},
       {{"x", 5}, {"y", 2}},
       {{"x", 4}, {"y", 3}}},
      {"5 unknowns, linear",
       {"a + b + c + d + e = 15", "a - b + 2*c - d + e = 6", "2*a + b - c + d - e = 0",
        "a + 2*b + c - 2*d + 3*e = 15", "3*a - b + c + d + 2*e = 18"},
       {},
       {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}},
       {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}},
      {"complex equation: two residual cells from one rule",
       {"(a, b) * (a, b) = (-3, 4)"},
       {},
       {{"a", 0.5}, {"b", 1.5}},
       {{"a", 1}, {"b", 2}}},
  };
  for (const TextbookModel& m : models) {
    SCOPED_TRACE(m.what);
    ModelWorld w;
    for (const char* r : m.rules) ASSERT_EQ(w.model.add_rule(r), 0) << r;
    for (auto [name, v] : m.inputs) w.set(name, v, kInput);
    for (auto [name, v] : m.guesses) w.set(name, v, kGuess);
    ASSERT_TRUE(w.iter.iterative_solve());
    EXPECT_GE(w.iter.direct_solves(), 4);  // it did iterate
    for (auto [name, v] : m.solution) {
      EXPECT_EQ(w.cell(name).state, kComputed) << name;
      // The tolerance is relative, 1e-7 for r = 0.01. A solution of 0 would get a tolerance of 0
      // and demand an exact match.
      EXPECT_NEAR(w.cell(name).value, v, 1e-5 * std::fabs(v)) << name;
    }
    for (int i = 0; i < w.model.rule_row_count(); ++i) {
      EXPECT_EQ(w.model.rule_row(i)->status, kStatusSatisfied) << "rule " << i;
      // A row must not keep a residual cell once the solve has ended.
      EXPECT_EQ(w.model.rule_row(i)->residual, nullptr);
    }
  }
}

}  // namespace
}  // namespace calvox
