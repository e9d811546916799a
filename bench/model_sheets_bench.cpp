// The model sheets on screen: redrawing both windows when every variable's
// value is shown through a chain of unit conversions, and a solve of a small
// model followed by the redraw of both sheets.

#include <benchmark/benchmark.h>

#include <string>

#include "sheets/model_test_world.h"

namespace calvox {
namespace {

using testing::ModelWorld;

// Nine variables shown in millimetres but kept in miles (a chain of four
// conversion rows, each shown value a search through the unit sheet), and
// nine rules chaining them.
struct UnitWorld {
  ModelWorld w;
  UnitWorld() {
    const char* rows[][3] = {
        {"mile", "km", "1.609344"}, {"km", "m", "1000"}, {"m", "cm", "100"}, {"cm", "mm", "10"}};
    for (int i = 0; i < 4; ++i) {
      w.enter('u', i, 'f', rows[i][0]);
      w.enter('u', i, 't', rows[i][1]);
      w.enter('u', i, 'm', rows[i][2]);
    }
    for (int i = 0; i < 9; ++i) {
      const std::string n = std::to_string(i);
      w.enter('r', i, 'r', "v" + n + " = " + (i ? "2*v" + std::to_string(i - 1) : "1") + " + 1");
    }
    for (int i = 0; i < 9; ++i) {
      w.enter('v', i, 'u', "mile");
      w.enter('v', i, 'u', "mm");
    }
    w.direct.direct_solve();
    // Variables above, rules below.
    w.go('r', 0, 'r');
  }
};

void BM_RedrawWithUnitChains(benchmark::State& state) {
  UnitWorld u;
  // v0 = 2 miles, shown in millimetres.
  if (u.w.shown('v', 0, 'o') != "3218688") state.SkipWithError("values are not converted");
  for (auto _ : state) {
    u.w.ws.windows.draw_windows();
    benchmark::DoNotOptimize(u.w.screen.image());
  }
}
BENCHMARK(BM_RedrawWithUnitChains);

void BM_SolveAndRedraw(benchmark::State& state) {
  UnitWorld u;
  for (auto _ : state) {
    u.w.compiler.variables.reset_all();
    benchmark::DoNotOptimize(u.w.direct.direct_solve());
  }
}
BENCHMARK(BM_SolveAndRedraw);

}  // namespace
}  // namespace calvox
