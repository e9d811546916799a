#include "app/engine.h"

#include "functions/builtins.h"

namespace calvox {

Engine::Engine(Program& p, Worksheet& w)
    : compiler(p.memory),
      direct(evaluator, nullptr),
      iterative(direct, compiler.operators, *this, &p.memory),
      values(compiler.compiler, direct),
      model(ModelParts{p.memory, compiler, evaluator, values, w.sheets, w.windows, p.solve_needed}),
      solve(iterative, compiler.variables, model, p.keyboard, p.screen, p.message, p.solve_needed),
      program_(p),
      worksheet_(w) {
  register_builtins(compiler.operators);
  direct.set_model(&model);
  direct.variables = &compiler.variables;
  direct.break_flag = &p.break_flag;
  direct.redraw = [this] {
    if (drawing_) model.redraw_model();
  };
  values.shown_message = &p.keyboard.shown_message;

  model.solve = [this] { solve.solve(); };
  w.entry.set_model(&model);
}

Engine::~Engine() { worksheet_.entry.set_model(nullptr); }

void Engine::save_state(SolveState& state) {
  state.model.save(compiler.variables, model);
  state.random = evaluator.random_state();
  state.direct = direct.save_state();
  state.iterative = iterative.save_state();
  state.solve_needed = program_.solve_needed;
}

void Engine::restore_state(const SolveState& state) {
  state.model.restore();
  evaluator.set_random_state(state.random);
  direct.restore_state(state.direct);
  iterative.restore_state(state.iterative);
  program_.solve_needed = state.solve_needed;
}

void Engine::show_message(const TextBuffer& text) {
  if (!drawing_) return;
  program_.message.show_info_buffer(text);
  program_.screen.refresh();
}
void Engine::redraw_status_line() {
  if (drawing_) worksheet_.draw_status();
}
void Engine::redraw_variable_sheets() {
  if (drawing_) model.redraw_variable_sheets();
}
void Engine::redraw_rule_sheet() {
  if (drawing_) model.redraw_rule_sheet();
}
void Engine::mark_solve_needed() { program_.solve_needed = true; }

}  // namespace calvox
