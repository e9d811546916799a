// The cost of one row of the Kepler table (examples/kepler.qv, t from 0 to
// 1, `calvox --table examples/kepler --vary t=0:1/10000`): BM_TableRow is
// what the table does per row, the snapshot put back, t typed in, the model
// solved, the columns read and the row's CSV line made. Against it a fresh
// load, setting and solve per row (run_solve) and the solve command alone.
// bench/table_vs_scipy.sh times whole processes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "app/solve_output.h"
#include "app/solve_run.h"
#include "app/table_output.h"
#include "app/table_run.h"
#include "bench/allocation_counter.h"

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
  calvox::TableWriter writer(calvox::TableFormat::kCsv, [](std::string_view) { return true; });
  writer.begin(report);
  calvox::TableRow row;
  std::string line;
  std::int64_t n = 0;
  auto one_row = [&] {
    instance.solve_row(n % kRows + 1, row);
    line.clear();
    writer.format_row(report, static_cast<std::size_t>(n % kRows), row, line);
    ++n;
  };
  // A table's first rows give the row and the line their room.
  for (int i = 0; i < 16; ++i) one_row();
  if (!row.solved()) {
    state.SkipWithError("a row is not solved");
    return;
  }
  const long allocations = calvox::bench::allocations();
  for (auto _ : state) {
    one_row();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["allocs_per_row"] = calvox::bench::allocations_per_iteration(allocations, state);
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
