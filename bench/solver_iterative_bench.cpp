// Iterative solves from guesses: a 2 x 2 nonlinear system and a linear
// system of 10 guesses. Each benchmark iteration puts the guesses back and
// runs the whole Iterative Solver; the counters report the direct solves per
// solve and per Newton iteration (one per guess plus one).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "solver/iterative.h"
#include "solver/solver_test_support.h"

namespace {

using calvox::IterativeSolver;
using calvox::ValueCell;

struct IterationBench : calvox::SolverScreen {
  calvox::testing::SolverWorld w;
  IterativeSolver iter{w.solver, w.ctx.operators, *this, &w.memory};
  std::vector<std::pair<ValueCell*, double>> guesses;
  int iterations = 0;  // Newton iterations of the last solve

  IterationBench() { iter.solving = true; }  // build the message as the real command does

  void show_message(const calvox::TextBuffer&) override { iterations = iter.iteration_number(); }
  void redraw_status_line() override {}
  void redraw_variable_sheets() override {}
  void redraw_rule_sheet() override {}
  void mark_solve_needed() override {}

  bool add_rule(const std::string& text) { return w.rule(text) == 0; }
  void guess(const std::string& name, double v) { guesses.emplace_back(&w.cell(name), v); }

  bool solve() {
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
    long newton = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(solve());
      newton += iterations;
    }
    const double solves = static_cast<double>(state.iterations());
    state.counters["direct_solves_per_solve"] =
        static_cast<double>(iter.direct_solves() - before) / solves;
    state.counters["newton_iterations"] = static_cast<double>(newton) / solves;
  }
};

void BM_IterativeNonlinear2x2(benchmark::State& state) {
  IterationBench b;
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
  IterationBench b;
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

}  // namespace
