#pragma once
// Table-driven rule tests for the function library: each case compiles its
// rules, sets its inputs, runs the Direct Solver and checks rule statuses
// and variable values.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "functions/function_test_world.h"
#include "solver/schedule_test_support.h"

namespace calvox::testing {

// ---- Table-driven rule tests ------------------------------------------------

enum class Check { kApprox, kExactly, kNoValue, kSymbol, kState };

struct Want {
  const char* var;
  double value = 0.0;
  Check how = Check::kApprox;
  const char* symbol = nullptr;  // kSymbol: the name the value must carry
  int state = 0;                 // kState: the cell state (value not checked)
};

inline Want approx(const char* var, double v) { return {var, v, Check::kApprox}; }
inline Want exactly(const char* var, double v) { return {var, v, Check::kExactly}; }
inline Want no_value(const char* var) { return {var, 0.0, Check::kNoValue}; }
inline Want symbol(const char* var, const char* name) { return {var, 0.0, Check::kSymbol, name}; }
inline Want state(const char* var, int s) { return {var, 0.0, Check::kState, nullptr, s}; }

struct Given {
  const char* var;
  double value = 0.0;
  const char* symbol = nullptr;  // set: a symbolic input
  std::int16_t state = kInput;
};

struct RuleCase {
  const char* title;
  std::vector<const char*> rules;
  std::vector<Given> inputs;
  std::vector<Want> wants;
  std::vector<int> statuses;  // rule statuses in order (may be shorter)
};

// Test listings show a case by its title, not as raw bytes.
inline void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.title; }

// The case solved again and again under a row pin, with schedules and
// without, its numeric inputs scaled between the solves: everything must
// come out the same.
inline void expect_schedules_alike(const RuleCase& c) {
  FunctionWorld with, without;
  without.solver.use_schedules = false;
  for (const char* r : c.rules) {
    ASSERT_EQ(0, with.rule(r)) << r;
    ASSERT_EQ(0, without.rule(r)) << r;
  }
  with.solver.schedule_after = 0;
  const DirectSolver::RowPin pin_with(with.solver), pin_without(without.solver);
  for (double factor : {1.0, 1.0, 2.0, 1.0, 0.0, -1.0, 1.0, 1.0}) {
    for (FunctionWorld* w : {&with, &without})
      for (const Given& g : c.inputs) {
        if (g.symbol)
          w->set_symbol(g.var, g.symbol);
        else
          w->set(g.var, g.value * factor, g.state);
      }
    const std::string what = std::string(c.title) + " factor " + std::to_string(factor);
    EXPECT_EQ(with.solver.direct_solve(), without.solver.direct_solve()) << what;
    expect_same_rules(with.model, without.model, what);
    EXPECT_EQ(with.solver.last_solver_error, without.solver.last_solver_error) << what;
    EXPECT_EQ(with.ev.error(), without.ev.error()) << what;
    EXPECT_EQ(with.ev.depth(), without.ev.depth()) << what;
    std::vector<const VariableRecord*> a, b;
    with.ctx.variables.for_each([&](const VariableRecord& v) { a.push_back(&v); });
    without.ctx.variables.for_each([&](const VariableRecord& v) { b.push_back(&v); });
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i)
      expect_same_cell(&a[i]->cell, &b[i]->cell, what + " variable " + std::to_string(i));
  }
  EXPECT_EQ(0, without.solver.replayed_solves);
}

inline void run_rule_case(const RuleCase& c) {
  SCOPED_TRACE(c.title);
  expect_schedules_alike(c);
  FunctionWorld w;
  for (const char* r : c.rules) ASSERT_EQ(0, w.rule(r)) << r;
  for (const Given& g : c.inputs) {
    if (g.symbol)
      w.set_symbol(g.var, g.symbol);
    else
      w.set(g.var, g.value, g.state);
  }
  bool failure = false;
  for (int s : c.statuses) failure = failure || s > 0;
  EXPECT_EQ(failure ? 0 : 1, w.solver.direct_solve());
  for (std::size_t i = 0; i < c.statuses.size(); ++i)
    EXPECT_EQ(c.statuses[i], w.status(static_cast<int>(i))) << c.rules[i];
  EXPECT_EQ(0, w.ev.depth()) << "the value stack is left empty";
  for (const Want& want : c.wants) {
    const ValueCell& cell = w.cell(want.var);
    switch (want.how) {
      case Check::kNoValue: EXPECT_FALSE(is_known(&cell)) << want.var << " = " << cell.value; break;
      case Check::kState: EXPECT_EQ(want.state, cell.state) << want.var; break;
      case Check::kSymbol:
        ASSERT_TRUE(is_known(&cell)) << want.var;
        EXPECT_EQ(w.ctx.names.lookup(want.symbol), symbol_of(&cell)) << want.var;
        break;
      case Check::kExactly:
        ASSERT_TRUE(is_known(&cell)) << want.var;
        EXPECT_EQ(want.value, cell.value) << want.var;
        break;
      case Check::kApprox:
        ASSERT_TRUE(is_known(&cell)) << want.var << " state " << cell.state;
        EXPECT_TRUE(approx_equal(want.value, cell.value)) << want.var << " = " << cell.value;
        break;
    }
  }
}

inline std::string case_name(const char* title) {
  std::string s;
  for (const char* p = title; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

}  // namespace calvox::testing
