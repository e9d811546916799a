// A direct sequence of value stack primitives, as a node solver runs them:
// push operands, apply, check the error code, pop the result. Reports heap
// allocations per sequence (expected 0).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "eval/evaluator.h"

namespace {

void BM_ArithmeticSequence(benchmark::State& state) {
  calvox::Evaluator ev;
  calvox::ValueCell x = calvox::make_constant_cell(3.0), y = calvox::make_constant_cell(4.0), r;
  const long before = calvox::bench::allocations();
  for (auto _ : state) {
    // r = (x*x + y*y) / (x - y) compared with x
    ev.push_cell(x);
    ev.square();
    ev.push_cell(y);
    ev.square();
    ev.add();
    ev.push_cell(x);
    ev.push_cell(y);
    ev.subtract();
    ev.divide();
    ev.push_cell(x);
    benchmark::DoNotOptimize(ev.compare());
    ev.drop();
    if (ev.error() == 0) {
      ev.pop_computed(r);
    } else {
      ev.reset();
    }
    benchmark::DoNotOptimize(r.value);
  }
  state.counters["allocs_per_seq"] = calvox::bench::allocations_per_iteration(before, state);
}
BENCHMARK(BM_ArithmeticSequence);

void BM_LibrarySequence(benchmark::State& state) {
  calvox::Evaluator ev;
  double v = 0.7;
  for (auto _ : state) {
    ev.push(v);
    ev.sin();
    ev.push(v);
    ev.cos();
    ev.atan2();
    ev.sqrt();
    ev.set_function_error(calvox::kStatusSqrtError);
    benchmark::DoNotOptimize(ev.pop());
  }
}
BENCHMARK(BM_LibrarySequence);

}  // namespace
