// Iterative solves from guesses: a 2 x 2 nonlinear system, a linear system
// of 10 guesses, and the one rule of Kepler's equation, once and for 10,000
// values of M on one compiled model (the solver alone: a row of the Kepler
// table is BM_TableRow in bench/table_rows_bench). Each benchmark iteration puts the guesses back
// and runs the whole Iterative Solver; the counters report the direct solves
// per solve and per Newton iteration (one per guess plus one) and the heap
// allocations per solve (expected 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/allocation_counter.h"
#include "functions/function_test_world.h"
#include "solver/iterative.h"
#include "solver/solver_test_support.h"

namespace {

using calvox::IterativeSolver;
using calvox::ValueCell;

// SolverWorld has the operators only; FunctionWorld every built-in function.
template <class World>
struct IterationBench : calvox::SolverScreen {
  World w;
  IterativeSolver iter{w.solver, w.ctx.operators, *this, &w.memory};
  std::vector<std::pair<ValueCell*, double>> guesses;
  int iterations = 0;  // Newton iterations of the last solve

  IterationBench() { iter.solving = true; }  // as the solve command does

  // A headless screen, as a table's: no messages. The sheets are redrawn
  // after every trial evaluation, so the largest iteration number seen then
  // is the number of Newton iterations.
  bool shows_messages() const override { return false; }
  void show_message(const calvox::TextBuffer&) override {}
  void redraw_status_line() override {}
  void redraw_variable_sheets() override {
    iterations = std::max(iterations, iter.iteration_number());
  }
  void redraw_rule_sheet() override {}
  void mark_solve_needed() override {}

  bool add_rule(const std::string& text) { return w.rule(text) == 0; }
  void guess(const std::string& name, double v) { guesses.emplace_back(&w.cell(name), v); }

  bool solve() {
    iterations = 0;
    for (auto& [cell, v] : guesses) {
      cell->state = calvox::kGuess;
      cell->value = v;
    }
    return iter.iterative_solve();
  }

  void run(benchmark::State& state) {
    if (!solve()) {
      state.SkipWithError("model does not solve");
      return;
    }
    const long before = iter.direct_solves();
    const long allocations = calvox::bench::allocations();
    long newton = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(solve());
      newton += iterations;
    }
    state.counters["allocs_per_solve"] =
        calvox::bench::allocations_per_iteration(allocations, state);
    const double solves = static_cast<double>(state.iterations());
    state.counters["direct_solves_per_solve"] =
        static_cast<double>(iter.direct_solves() - before) / solves;
    state.counters["newton_iterations"] = static_cast<double>(newton) / solves;
  }
};

using OperatorBench = IterationBench<calvox::testing::SolverWorld>;
using FunctionBench = IterationBench<calvox::testing::FunctionWorld>;

void BM_IterativeNonlinear2x2(benchmark::State& state) {
  OperatorBench b;
  if (!b.add_rule("x^2 + y^2 = 25") || !b.add_rule("x * y = 12")) {
    state.SkipWithError("rules do not compile");
    return;
  }
  b.guess("x", 5);
  b.guess("y", 2);
  b.run(state);
  state.counters["x"] = b.w.cell("x").value;
}
BENCHMARK(BM_IterativeNonlinear2x2);

void BM_IterativeLinear10Guesses(benchmark::State& state) {
  constexpr int n = 10;
  OperatorBench b;
  // Row i: (n + 2) x_i plus or minus every other unknown; solution x_j = j + 1.
  for (int i = 0; i < n; ++i) {
    std::string text;
    double rhs = 0;
    for (int j = 0; j < n; ++j) {
      const int coefficient = i == j ? n + 2 : ((i + j) % 2 ? 1 : -1);
      rhs += coefficient * (j + 1);
      text += coefficient < 0 ? " - " : (j ? " + " : "");
      if (i == j) text += std::to_string(coefficient) + "*";
      text += "x" + std::to_string(j);
    }
    text += " = " + std::to_string(static_cast<int>(rhs));
    if (!b.add_rule(text)) {
      state.SkipWithError("rule does not compile");
      return;
    }
  }
  for (int j = 0; j < n; ++j) b.guess("x" + std::to_string(j), 0.0);
  b.run(state);
  state.counters["x9"] = b.w.cell("x9").value;
}
BENCHMARK(BM_IterativeLinear10Guesses);

// Kepler's equation for the eccentric anomaly E from the mean anomaly M,
// alone: M is set directly, with no nu or r to compute and no units.
constexpr const char* kKepler = "M = E - e*SIN(E)";
constexpr double kEccentricity = 0.5;
constexpr double kKeplerGuess = 1.0;

void BM_IterativeOneRuleKepler(benchmark::State& state) {
  FunctionBench b;
  if (!b.add_rule(kKepler)) {
    state.SkipWithError("rule does not compile");
    return;
  }
  b.w.set("e", kEccentricity);
  b.w.set("M", 1.0);
  b.guess("E", kKeplerGuess);
  b.run(state);
  state.counters["E"] = b.w.cell("E").value;
}
BENCHMARK(BM_IterativeOneRuleKepler);

// The one rule for 10,000 values of M on one compiled model: for each value
// the input M is set, the outputs are reset, the guess is put back and the
// rule is solved afresh. One benchmark iteration is the 10,000 solves;
// "per_row" is the time of one. Not a table row, which also types its value,
// solves the whole model and writes its line (BM_TableRow).
void BM_IterativeOneRuleKeplerRows(benchmark::State& state) {
  constexpr int kRows = 10000;
  FunctionBench b;
  if (!b.add_rule(kKepler)) {
    state.SkipWithError("rule does not compile");
    return;
  }
  b.w.set("e", kEccentricity);
  ValueCell& m = b.w.cell("M");
  b.guess("E", kKeplerGuess);
  auto table = [&] {
    int solved = 0;
    for (int i = 0; i < kRows; ++i) {
      m.state = calvox::kInput;
      m.value = 0.1 + 3.0 * i / kRows;
      b.w.ctx.variables.reset_all();
      solved += b.solve();
    }
    return solved;
  };
  const int solved = table();
  if (solved != kRows) {
    state.SkipWithError("a row does not solve");
    return;
  }
  const long allocations = calvox::bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(table());
  state.counters["allocs_per_row"] =
      calvox::bench::allocations_per_iteration(allocations, state) / kRows;
  state.counters["per_row"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["E_last"] = b.w.cell("E").value;
}
BENCHMARK(BM_IterativeOneRuleKeplerRows)->Unit(benchmark::kMillisecond);

}  // namespace
