// Formatting values into a 9-column field, the work a sheet does for every
// value it shows. Reports heap allocations per formatted value (expected 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/allocation_counter.h"
#include "console/text_buffer.h"
#include "eval/number_text.h"

namespace {

// The fixed seed makes repeated runs of one build format the same values. Magnitudes stay within
// 10 * 10^12, and the exponent is drawn evenly so that very small and very large numbers are both
// common.
std::vector<double> sample_values() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<double> v(1024);
  for (double& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
  // Fixed entries put zero, a non-terminating fraction and a whole number in every sample.
  v[0] = 0.0;
  v[1] = 1.0 / 3;
  v[2] = 12345;
  return v;
}

void BM_FormatNineColumns(benchmark::State& state) {
  const std::vector<double> values = sample_values();
  calvox::TextBuffer out(64);
  std::size_t i = 0;
  // Read after the values and the buffer are built, so their allocations are not counted.
  const long before = calvox::bench::allocations();
  for (auto _ : state) {
    out.empty();
    // The mask works because the sample size, 1024, is a power of two: i = 1024 wraps to entry 0.
    calvox::format_number(values[i++ & 1023], calvox::kDisplayNumberFormat, 9, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocs_per_value"] = calvox::bench::allocations_per_iteration(before, state);
}
BENCHMARK(BM_FormatNineColumns);

void BM_FormatExact(benchmark::State& state) {
  const std::vector<double> values = sample_values();
  calvox::TextBuffer out(64);
  std::size_t i = 0;
  for (auto _ : state) {
    out.empty();
    calvox::format_double_for_copying(values[i++ & 1023], out, -1, 1);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatExact);

}  // namespace
