#include "app/engine.h"

#include "functions/builtins.h"

namespace calvox {

Engine::Engine(Program& p, Worksheet& w)
    : compiler(p.memory),
      direct(evaluator, nullptr),
      iterative(direct, compiler.operators, &p.memory),
      values(compiler.compiler, direct),
      model(ModelParts{p.memory, compiler, evaluator, values, w.sheets, w.windows, w.entry,
                       p.solve_needed}),
      solve(iterative, compiler.variables, model, p.keyboard, p.screen, p.solve_needed) {
  register_builtins(compiler.operators);
  direct.set_model(&model);
  direct.variables = &compiler.variables;
  direct.break_pending = [&p] { return p.keyboard.break_pending(); };
  direct.redraw = [this] { model.redraw_model(); };
  values.shown_message = &p.keyboard.shown_message;

  SolverScreen& s = iterative.screen;
  s.show_message = [&p](const TextBuffer& text) {
    p.message.show_info_buffer(text);
    p.screen.refresh();
  };
  s.redraw_status_line = [&w] { w.draw_status(); };
  s.redraw_variable_sheets = [this] { model.redraw_variable_sheets(); };
  s.redraw_rule_sheet = [this] { model.redraw_rule_sheet(); };
  s.mark_solve_needed = [&p] { p.solve_needed = true; };

  model.solve = [this] { solve.solve(); };
}

}  // namespace calvox
