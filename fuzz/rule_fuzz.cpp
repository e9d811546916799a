// Rule texts: each line is compiled as a rule of a model and as an
// expression (solved forwards once, as a typed value is), then the model is
// solved as the solve command does it: a direct solve, then the Iterative
// Solver from the guesses.
//
// A line "@NAME VALUE" gives a variable a value before the solve: VALUE as a
// number makes it an input, "~" and a number a guess, "?" and a number a
// first guess of an unknown, "'" and a name a symbolic input. A first line
// "@@BYTES" makes the memory budget smaller than the usual 64K (at least
// 512), so that compiling and solving run out of memory.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/rule_list_model.h"
#include "eval/evaluator.h"
#include "functions/builtins.h"
#include "fuzz/fuzz_support.h"
#include "solver/direct_solver.h"
#include "solver/iterative.h"
#include "solver/solver_test_support.h"

namespace {

using namespace calvox;

// A rule is at most what the field editor holds.
constexpr std::size_t kMaxRuleLength = 200;
constexpr std::size_t kMaxLines = 40;

struct World {
  explicit World(Memory& m)
      : memory(m),
        ctx(memory),
        model(ctx.compiler),
        solver(ev, &model),
        iter(solver, ctx.operators, screen, &memory) {
    solver.variables = &ctx.variables;
    register_builtins(ctx.operators);
  }

  testing::NoSolverScreen screen;
  Memory& memory;
  CompilerContext ctx;
  RuleListModel model;
  Evaluator ev;
  DirectSolver solver;
  IterativeSolver iter;
};

void apply_setting(World& w, std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return;
  VariableRecord* v = w.ctx.variables.find_or_create(line.substr(0, blank));
  if (!v) return;
  std::string value(line.substr(blank + 1));
  if (value.empty()) return;
  const char kind = value[0];
  if (kind == '\'') {
    const SymbolHandle h = w.ctx.names.intern(std::string_view(value).substr(1));
    if (!h) return;
    v->cell.state = kInput;
    v->cell.value = make_symbol(h);
    return;
  }
  const bool marked = kind == '~' || kind == '?';
  const double x = std::strtod(value.c_str() + (marked ? 1 : 0), nullptr);
  if (kind == '?') {
    v->set_first_guess(x);
    return;
  }
  v->cell.state = kind == '~' ? kGuess : kInput;
  v->cell.value = x;
}

void compile_and_evaluate_expression(World& w, std::string_view text) {
  std::unique_ptr<CompiledRule> expression;
  if (w.ctx.compiler.compile_expression(text, expression) != 0 || !expression) return;
  w.solver.solve_node_list(expression->nodes);
  expression.reset();
  w.ev.reset();
}

bool has_guess(World& w) {
  for (int i = 0; i < w.model.variable_count(); ++i)
    if (const VariableRecord* v = w.model.variable(i); v && v->cell.state == kGuess) return true;
  return false;
}

// The solvers leave no residual node behind and are back outside iteration.
// (A solve may still take memory: SYS_INFO names its answers.)
void check_after_solve(World& w) {
  for (int i = 0; i < w.model.rule_row_count(); ++i)
    if (const RuleRow* row = w.model.rule_row(i); row && row->residual) std::abort();
  if (w.solver.iteration_number != -1) std::abort();
}

void run(World& w, std::string_view text) {
  for (std::string_view line : fuzz::split_lines(text, kMaxLines, kMaxRuleLength)) {
    if (!line.empty() && line[0] == '@') {
      apply_setting(w, line.substr(1));
      continue;
    }
    if (line.empty()) {
      w.model.add_empty_row();
      continue;
    }
    w.model.add_rule(line);
    compile_and_evaluate_expression(w, line);
  }
  // The solve command: outputs and errors back to unknown, then the solvers.
  w.iter.solving = true;
  w.ctx.variables.reset_all();
  if (has_guess(w)) {
    w.iter.iterative_solve();
  } else {
    w.solver.direct_solve();
    w.iter.iterative_solve();
  }
  w.iter.solving = false;
  check_after_solve(w);
  // A second solve starts from what the first one left.
  w.ctx.variables.reset_all();
  w.solver.direct_solve();
  check_after_solve(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  Memory memory(fuzz::take_budget(text));
  {
    World w(memory);
    run(w, text);
  }
  // Every model object has been destroyed: nothing is charged any more.
  if (memory.used() != 0) std::abort();
  return 0;
}
