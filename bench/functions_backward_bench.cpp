// A rule applying ten different built-in functions, solved backwards from
// its result down to the argument inside the innermost call: every level
// goes through an inverse handler (square, cosh, acosh, ten to the power,
// ln, asinh, tan, arctangent in degrees, sine of degrees, the Newton inverse
// of ERF). Reports heap allocations per solve (expected 0).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "functions/function_test_world.h"

namespace {

constexpr const char* kRule = "y = SQRT(ACOSH(COSH(LOG(EXP(SINH(ATAN(TAND(ASIND(ERF(x))))))))))";
constexpr double kX = 0.3;

void BM_TenFunctionsBackward(benchmark::State& state) {
  calvox::testing::FunctionWorld w;
  if (w.rule(kRule) != 0) {
    state.SkipWithError("rule does not compile");
    return;
  }
  // The result for x = 0.3, found forwards, is the input of the backward solve.
  w.set("x", kX);
  if (!w.solver.direct_solve() || w.status(0) != 0) {
    state.SkipWithError("forward solve fails");
    return;
  }
  const double y = w.cell("y").value;
  w.set("x", 0.0, calvox::kUnknown);
  w.set("y", y);
  if (!w.solver.direct_solve() || w.status(0) != 0 ||
      !calvox::approx_equal(kX, w.cell("x").value)) {
    state.SkipWithError("backward solve does not give x back");
    return;
  }
  const long before = calvox::bench::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.solver.direct_solve());
  }
  state.counters["allocs_per_solve"] = calvox::bench::allocations_per_iteration(before, state);
  state.counters["x"] = w.cell("x").value;
}
BENCHMARK(BM_TenFunctionsBackward);

}  // namespace
