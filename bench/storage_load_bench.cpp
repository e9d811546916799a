// Loading a model file: every field goes through the field commit (the
// pre-parse by kind, then the field's parse or load procedure), rules are
// compiled again, and the windows are redrawn once at the end.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "storage/storage_test_world.h"

namespace calvox {
namespace {

using testing::StorageWorld;
using testing::WorkDir;

// A model of 20 rules with their 21 variables (inputs with units and
// comments, one guess with a first guess) and four conversion rows.
void write_model(const std::string& name) {
  StorageWorld w;
  const char* units[][3] = {
      {"mile", "km", "1.609344"}, {"km", "m", "1000"}, {"m", "cm", "100"}, {"cm", "mm", "10"}};
  for (int i = 0; i < 4; ++i) {
    w.enter('u', i, 'f', units[i][0]);
    w.enter('u', i, 't', units[i][1]);
    w.enter('u', i, 'm', units[i][2]);
  }
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    w.enter('r', i, 'r', "v" + n + " = 2*v" + std::to_string(i + 1) + " + SIN(v20) \"rule " + n);
  }
  for (int i = 0; i < 21; ++i) {
    w.enter('v', i, 'i', std::to_string(i) + ".25");
    w.enter('v', i, 'u', "km");
    w.enter('v', i, 'c', "variable " + std::to_string(i));
  }
  w.enter('v', 20, 's', "g");
  w.save(name);
}

void BM_LoadModel(benchmark::State& state) {
  WorkDir dir;
  write_model("bench.qv");
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<StorageWorld>();
    state.ResumeTiming();
    const bool ok = world->load("bench.qv");
    state.PauseTiming();
    if (!ok || world->rows_of('r').size() != 20) state.SkipWithError("the model did not load");
    world.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadModel);

}  // namespace
}  // namespace calvox
