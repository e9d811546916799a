// Putting the temporary window on the current stack and taking it off again
// (what a command that shows another sheet for a moment does). Reports heap
// allocations per put (expected 0: the record is made once, beforehand).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.h"
#include "sheets/test_sheet.h"
#include "sheets/windows.h"

namespace calvox {
namespace {

using testing::QueueBackend;
using testing::TestRows;

void BM_PutAndRemoveTemporaryWindow(benchmark::State& state) {
  QueueBackend backend;
  TestRows rows;
  Memory memory;
  SheetSet sheets{&memory};
  Screen screen{backend};
  Windows windows{screen, sheets, &memory};
  rows.equip(sheets.variable_descriptor());
  for (int i = 0; i < 20; ++i)
    set_row(sheets.variable_sheet(), rows.make({{'n', "var" + std::to_string(i)}}), i);
  windows.open_first_window(sheets.variable_sheet());
  windows.draw_windows();
  long put_allocations = 0;
  for (auto _ : state) {
    const long before = calvox::bench::allocations();
    windows.put_temporary_window();
    put_allocations += calvox::bench::allocations() - before;
    windows.remove_temporary_window();
  }
  state.counters["allocs_per_put"] =
      static_cast<double>(put_allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PutAndRemoveTemporaryWindow);

}  // namespace
}  // namespace calvox
