#pragma once
// A program instance in miniature for the function library's tests and
// benchmarks: compiler, a model built from rule texts, the evaluator and the
// Direct Solver (which reaches the variable table for the node-level
// functions), with every operator and built-in function registered.

#include <string_view>

#include "compiler/compiler.h"
#include "compiler/rule_list_model.h"
#include "eval/approx.h"
#include "eval/evaluator.h"
#include "functions/builtins.h"
#include "functions/node_functions.h"
#include "solver/direct_solver.h"

namespace calvox::testing {

struct FunctionWorld {
  explicit FunctionWorld(std::size_t budget = 64 * 1024)
      : memory(budget), ctx(memory), model(ctx.compiler), solver(ev, &model) {
    solver.variables = &ctx.variables;
    register_builtins(ctx.operators);
  }

  int rule(std::string_view text) { return model.add_rule(text); }
  ValueCell& cell(std::string_view name) { return ctx.variables.find_or_create(name)->cell; }
  void set(std::string_view name, double v, std::int16_t state = kInput) {
    ValueCell& c = cell(name);
    c.state = state;
    c.value = v;
  }
  void set_symbol(std::string_view name, std::string_view symbol) {
    set(name, make_symbol(ctx.names.intern(symbol)));
  }
  std::int16_t status(int row) { return model.rule_row(row)->status; }

  Memory memory;
  CompilerContext ctx;
  RuleListModel model;
  Evaluator ev;
  DirectSolver solver;
};

}  // namespace calvox::testing
