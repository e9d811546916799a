// Compiling a rule of about 200 characters into the same rule row again and
// again (the old compiled rule is freed each time), with its variables
// already in the variable table.
#include <benchmark/benchmark.h>

#include <string_view>

#include "solver/solver_test_support.h"

namespace {

constexpr std::string_view kRule =
    "result = alpha*beta + gamma/delta - (epsilon + zeta)*eta^2 + SQRT(theta*iota + kappa)"
    " - lambda*(mu - nu) + xi/omicron + pi1*rho - sigma*(tau + upsilon) + phi^2 - chi*psi"
    " + omega/(a1 - b1) \" the total";

void BM_CompileRule200(benchmark::State& state) {
  calvox::testing::SolverWorld w;
  if (w.rule(kRule) != 0) {
    state.SkipWithError("rule does not compile");
    return;
  }
  calvox::RuleRow& row = *w.model.rule_row(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.compiler().compile_rule(kRule, row));
  }
  state.counters["chars"] = static_cast<double>(kRule.size());
  state.counters["nodes"] = calvox::node_count(row.nodes);
}
BENCHMARK(BM_CompileRule200);

}  // namespace
