// Finding and applying a chain of conversions on a full unit sheet (32 rows),
// with a route and without one: ordinary units, three units joined by many
// rows round a cycle, where trying every path would never end, and a chain
// through every row.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/variable_table.h"
#include "sheets/sheet_set.h"
#include "sheets/units.h"

namespace calvox {
namespace {

struct Row {
  const char* from;
  const char* to;
  double multiply_by;
  double add_offset = 0.0;
};

struct UnitSheetWorld {
  Memory memory;
  NameTable names{memory};
  SheetSet sheets;
  Evaluator ev;
  UnitConversions units{ev, sheets.unit_sheet()};
  std::vector<std::unique_ptr<ConversionRow>> rows;

  void add(const Row& r) {
    auto row = std::make_unique<ConversionRow>();
    row->from = names.intern(r.from);
    row->to = names.intern(r.to);
    row->multiply_by = r.multiply_by;
    row->add_offset = r.add_offset;
    set_row(sheets.unit_sheet(), row.get(), static_cast<int>(rows.size()));
    rows.push_back(std::move(row));
  }
};

// 22 lengths over 8 units, then masses, times and temperatures.
void ordinary_sheet(UnitSheetWorld& w) {
  const Row rows[] = {
      {"m", "cm", 100},     {"m", "mm", 1000},        {"km", "m", 1000},
      {"in", "cm", 2.54},   {"ft", "in", 12},         {"yd", "ft", 3},
      {"mile", "ft", 5280}, {"mile", "km", 1.609344}, {"cm", "mm", 10},
      {"km", "cm", 1e5},    {"yd", "in", 36},         {"ft", "cm", 30.48},
      {"mile", "yd", 1760}, {"ft", "m", 0.3048},      {"yd", "m", 0.9144},
      {"km", "mm", 1e6},    {"in", "mm", 25.4},       {"mile", "m", 1609.344},
      {"ft", "mm", 304.8},  {"yd", "cm", 91.44},      {"km", "ft", 3280.84},
      {"in", "m", 0.0254},  {"kg", "g", 1000},        {"lb", "kg", 0.45359237},
      {"oz", "lb", 0.0625}, {"t", "kg", 1000},        {"g", "mg", 1000},
      {"h", "min", 60},     {"min", "s", 60},         {"day", "h", 24},
      {"C", "F", 1.8, 32},  {"C", "K", 1, 273.15},
  };
  for (const Row& r : rows) w.add(r);
}

// 31 rows round p, q and r; the last row leads on from r to x.
void cyclic_sheet(UnitSheetWorld& w) {
  const char* const cycle[] = {"p", "q", "r"};
  for (int i = 0; i < 31; ++i) w.add({cycle[i % 3], cycle[(i + 1) % 3], i + 2.0});
  w.add({"r", "x", 7});
}

// 32 rows in a line, u0 to u32, each row with the next unit first.
void line_sheet(UnitSheetWorld& w) {
  for (int i = 0; i < 32; ++i) {
    const std::string from = "u" + std::to_string(i + 1);
    const std::string to = "u" + std::to_string(i);
    w.add({from.c_str(), to.c_str(), 1.0 + i / 32.0});
  }
}

void BM_UnitSearch(benchmark::State& state, void (*build)(UnitSheetWorld&), const char* from,
                   const char* to, bool route) {
  UnitSheetWorld w;
  build(w);
  const SymbolHandle a = w.names.intern(from);
  const SymbolHandle b = w.names.intern(to);
  ConversionChain chain;
  if (w.units.find_chain(a, b, chain) != route) state.SkipWithError("unexpected search result");
  state.counters["chain_rows"] = chain.length;
  double result = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.units.convert(a, b, 1.0, result));
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK_CAPTURE(BM_UnitSearch, ordinary_route, ordinary_sheet, "mm", "mile", true);
BENCHMARK_CAPTURE(BM_UnitSearch, ordinary_no_route, ordinary_sheet, "kg", "m", false);
BENCHMARK_CAPTURE(BM_UnitSearch, cyclic_route, cyclic_sheet, "x", "p", true);
BENCHMARK_CAPTURE(BM_UnitSearch, cyclic_no_route, cyclic_sheet, "y", "p", false);
BENCHMARK_CAPTURE(BM_UnitSearch, line_route, line_sheet, "u32", "u0", true);

}  // namespace
}  // namespace calvox
