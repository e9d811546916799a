#pragma once
// A program instance in miniature for the solver's tests and benchmarks:
// memory, compiler, a model built from rule texts, the evaluator and the
// Direct Solver with the operator handlers installed, plus a few function
// records (PI, SQRT) with handlers of their own so expressions can call them.

#include <string_view>

#include "compiler/compiler.h"
#include "compiler/rule_list_model.h"
#include "eval/evaluator.h"
#include "solver/direct_solver.h"
#include "solver/iterative.h"
#include "solver/operator_handlers.h"

namespace calvox::testing {

inline void test_pi(Evaluator& ev) { ev.push_pi(); }
inline void test_sqrt(Evaluator& ev) {
  ev.sqrt();
  ev.set_function_error(kStatusSqrtError);
}
inline void test_square(Evaluator& ev) { ev.square(); }

// A screen that shows nothing, for tests that only look at the results.
class NoSolverScreen : public SolverScreen {
 public:
  bool shows_messages() const override { return false; }
  void show_message(const TextBuffer&) override {}
  void redraw_status_line() override {}
  void redraw_variable_sheets() override {}
  void redraw_rule_sheet() override {}
  void mark_solve_needed() override {}
};

struct SolverWorld {
  explicit SolverWorld(std::size_t budget = 64 * 1024)
      : memory(budget), ctx(memory), model(ctx.compiler), solver(ev, &model) {
    register_operator_handlers(ctx.operators);
    static constexpr FunctionEntry kFunctions[] = {
        FunctionEntry::constant("PI", test_pi),
        FunctionEntry::unary("SQRT", test_sqrt, nullptr, test_square),
    };
    for (const FunctionEntry& e : kFunctions) ctx.operators.register_function(e);
  }

  Compiler& compiler() { return ctx.compiler; }

  // Compiles a rule into a new row of the model; the parser's message.
  int rule(std::string_view text) { return model.add_rule(text); }

  VariableRecord* var(std::string_view name) { return ctx.variables.find_or_create(name); }
  ValueCell& cell(std::string_view name) { return var(name)->cell; }
  void input(std::string_view name, double v) {
    ValueCell& c = cell(name);
    c.state = kInput;
    c.value = v;
  }
  void input_symbol(std::string_view name, std::string_view symbol) {
    ValueCell& c = cell(name);
    c.state = kInput;
    c.value = make_symbol(ctx.names.intern(symbol));
  }
  std::int16_t status(int row) { return model.rule_row(row)->status; }

  Memory memory;
  CompilerContext ctx;
  RuleListModel model;
  Evaluator ev;
  DirectSolver solver;
};

}  // namespace calvox::testing
