// The cost of one row of a table of Kepler's equation (examples/kepler.qv,
// t from 0 to 1): a row of a TableInstance, which puts the loaded model's
// snapshot back and solves, against a fresh load, settings and solve per row
// (run_solve) and against the solve alone. bench/table_vs_scipy.sh times
// whole processes.
#include <benchmark/benchmark.h>

#include <string>

#include "app/solve_output.h"
#include "app/solve_run.h"
#include "app/table_run.h"

namespace {

using calvox::TableInstance;
using calvox::TableReport;
using calvox::TableRequest;

constexpr std::int64_t kRows = 10000;

TableRequest kepler() {
  TableRequest r;
  r.model = CALVOX_EXAMPLES "/kepler.qv";
  r.variations = {{"t", "0:1/" + std::to_string(kRows)}};
  return r;
}

void BM_TableRow(benchmark::State& state) {
  const TableRequest request = kepler();
  TableInstance instance(request);
  TableReport report;
  if (!instance.set_up(report)) {
    state.SkipWithError(report.error.c_str());
    return;
  }
  calvox::TableRow row;
  std::int64_t n = 0;
  for (auto _ : state) {
    instance.solve_row(n % kRows + 1, row);
    benchmark::DoNotOptimize(row.cells.data());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableRow);

void BM_FreshLoadPerRow(benchmark::State& state) {
  std::int64_t n = 0;
  for (auto _ : state) {
    const std::string t = calvox::shortest_text(static_cast<double>(n % kRows) / (kRows - 1));
    calvox::SolveReport r = calvox::run_solve({CALVOX_EXAMPLES "/kepler.qv", {}, {{"t", t}}});
    benchmark::DoNotOptimize(r.variables.data());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshLoadPerRow);

// The solve command alone on a quiet instance, E put back to its guess.
void BM_SolveAlone(benchmark::State& state) {
  calvox::SolveInstance instance;
  if (!instance.open() || !instance.load(CALVOX_EXAMPLES "/kepler.qv")) {
    state.SkipWithError("kepler.qv does not load");
    return;
  }
  instance.go_quiet();
  calvox::VariableRecord* e = instance.application().engine.model.variable(0);
  const calvox::ValueCell guess = e->cell;
  for (auto _ : state) {
    calvox::copy_cell(guess, e->cell);
    benchmark::DoNotOptimize(instance.solve());
    instance.clear_messages();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveAlone);

}  // namespace
