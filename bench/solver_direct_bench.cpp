// A direct solve of a 24-rule model in which every value has to travel
// backwards: each rule is solved from its left side down through four levels
// of operators to the unknown inside it, and the rules are listed so that
// the chain also needs a second sweep. Reports heap allocations per solve
// (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "bench/allocation_counter.h"
#include "solver/solver_test_support.h"

namespace {

constexpr int kRules = 24;

// The chain's rules and inputs: x0 is the input; rule i gives x(i+1) from
// x(i) by solving backwards. The second half of the chain is listed first,
// so it waits for a sweep. False when a rule does not compile.
bool backward_chain(calvox::testing::SolverWorld& w, std::atomic<int>& break_flag) {
  for (int half = 1; half >= 0; --half)
    for (int i = half * kRules / 2; i < (half + 1) * kRules / 2; ++i) {
      const std::string a = "x" + std::to_string(i), b = "x" + std::to_string(i + 1);
      if (w.rule(a + " = (" + b + " * 3 + 2) / 4 - c" + std::to_string(i) + "^2") != 0)
        return false;
    }
  for (int i = 0; i < kRules; ++i) w.input("c" + std::to_string(i), 0.5 + 0.01 * i);
  w.input("x0", 1.0);
  w.solver.break_flag = &break_flag;
  return true;
}

void BM_DirectSolveBackwardChain(benchmark::State& state) {
  calvox::testing::SolverWorld w;
  std::atomic<int> break_flag{0};
  if (!backward_chain(w, break_flag)) {
    state.SkipWithError("rule does not compile");
    return;
  }
  if (!w.solver.direct_solve() || !calvox::is_known(&w.cell("x24"))) {
    state.SkipWithError("model does not solve");
    return;
  }
  const long before = calvox::bench::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.solver.direct_solve());
  }
  state.counters["allocs_per_solve"] = calvox::bench::allocations_per_iteration(before, state);
  state.counters["x24"] = w.cell("x24").value;
}
BENCHMARK(BM_DirectSolveBackwardChain);

// The same under a row pin, as the rows of a table solve: replayed from the
// schedule recorded for its pattern of known cells.
void BM_DirectSolveBackwardChainPinned(benchmark::State& state) {
  calvox::testing::SolverWorld w;
  std::atomic<int> break_flag{0};
  if (!backward_chain(w, break_flag)) {
    state.SkipWithError("rule does not compile");
    return;
  }
  const calvox::DirectSolver::RowPin pin(w.solver);
  for (int i = 0; i < 100; ++i)
    if (!w.solver.direct_solve() || !calvox::is_known(&w.cell("x24"))) {
      state.SkipWithError("model does not solve");
      return;
    }
  const long before = calvox::bench::allocations();
  const long replayed = w.solver.replayed_solves;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.solver.direct_solve());
  }
  state.counters["allocs_per_solve"] = calvox::bench::allocations_per_iteration(before, state);
  state.counters["replayed_per_solve"] = static_cast<double>(w.solver.replayed_solves - replayed) /
                                         static_cast<double>(state.iterations());
}
BENCHMARK(BM_DirectSolveBackwardChainPinned);

}  // namespace
