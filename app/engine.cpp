/*
 * Connects the evaluator, compiler, solvers and model sheets to each other and to the program and
 * worksheet around them. The solvers report back through callbacks and the screen interface this
 * class implements, where one drawing flag decides whether display work is done. The state that
 * carries over between solves can be copied out and put back as a unit.
 */
#include "app/engine.h"

#include "app/iteration_text.h"
#include "functions/builtins.h"

namespace calvox {

// Members are built in the order the class declares them, not the order written here. The model
// comes after the direct solver, so its address is handed over in the body; program_ and
// worksheet_ come last, so the initialisers use p and w.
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
  // The flag is read at each call, so switching drawing on or off later takes effect here too.
  direct.redraw = [this] {
    if (drawing_) model.redraw_model();
  };
  values.shown_message = &p.keyboard.shown_message;

  solve.explain_failure = [this] { return explain_iteration_end(); };
  w.entry.set_model(&model);
}

// The worksheet outlives the engine. This runs before the members are destroyed, so field entry is
// never left pointing at a dead model.
Engine::~Engine() { worksheet_.entry.set_model(nullptr); }

void Engine::save_state(SolveState& state) {
  state.model.save(compiler.variables, model);
  state.random = evaluator.random_state();
  state.direct = direct.save_state();
  state.iterative = iterative.save_state();
  state.solve_needed = program_.solve_needed;
}

// Must mirror save_state part by part. Use a state on the engine that saved it: the model part is
// put back without being told which model to write to.
void Engine::restore_state(const SolveState& state) {
  state.model.restore();
  evaluator.set_random_state(state.random);
  direct.restore_state(state.direct);
  iterative.restore_state(state.iterative);
  program_.solve_needed = state.solve_needed;
}

// In the extended mode a failed iteration says why it ended; the Newton
// iteration alone shows what it always has.
bool Engine::explain_iteration_end() {
  const IterationReport& r = iterative.report;
  if (iterative.mode != IterationMode::kExtended || !drawing_) return false;
  const int reason = iteration_end_message(r);
  if (reason == Msg::kNone) return false;
  std::vector<std::string> names;
  for (int i : r.guess_variables)
    if (const VariableRecord* v = model.variable(i))
      names.emplace_back(v->name ? compiler.names.name_text(v->name) : std::string_view());
  TextBuffer text(MessageLine::kBufferCapacity);
  append_iteration_end(text, r, names);
  program_.message.set_shown_message(reason);
  program_.message.show_error(TextRef(text.view()));
  return true;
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
// Not tied to drawing: the flag is solve state, which save_state also copies, not display.
void Engine::mark_solve_needed() { program_.solve_needed = true; }

}  // namespace calvox
