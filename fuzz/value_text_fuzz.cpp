// Value texts: each line is evaluated as a typed value (an input value, a
// first guess, a unit factor or an Examine expression) against a few
// variables: x an input, g a guess, u unknown, c a symbolic input. A first
// line "@@BYTES" makes the memory budget smaller than the usual 64K (at least
// 512), so that names and expressions run out of memory.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "solver/solver_test_support.h"
#include "solver/value_text.h"

namespace {

using namespace calvox;

// A value is at most what the field editor holds.
constexpr std::size_t kMaxTextLength = 200;
constexpr std::size_t kMaxLines = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::as_text(data, size);
  testing::SolverWorld w(fuzz::take_budget(input));
  w.solver.variables = &w.ctx.variables;
  w.input("x", 3);
  w.cell("g").state = kGuess;
  w.cell("g").value = 1.5;
  w.var("u");
  w.input_symbol("c", "red");
  int shown = 0;
  ValueTextEvaluator values(w.ctx.compiler, w.solver);
  values.shown_message = &shown;
  for (std::string_view line : fuzz::split_lines(input, kMaxLines, kMaxTextLength)) {
    TextBuffer text(kMaxTextLength, line);
    text.set_pos(0);
    ValueCell result;
    const Outcome error = values.evaluate(text, result);
    // A failure always has something to show; a success always gives a value.
    if (!error.ok() && error.text.text().empty()) std::abort();
    if (error.ok() && (error.final || !is_known_state(result.state))) std::abort();
  }
  return 0;
}
