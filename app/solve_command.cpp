#include "app/solve_command.h"

namespace calvox {

bool SolveCommand::sheet_has_guess() const {
  for (int i = 0; i < model_.variable_count(); ++i)
    if (const VariableRecord* v = model_.variable(i); v && v->cell.state == kGuess) return true;
  return false;
}

bool SolveCommand::sheet_has_unknown_with_first_guess() const {
  for (int i = 0; i < model_.variable_count(); ++i)
    if (const VariableRecord* v = model_.variable(i);
        v && v->cell.state >= kUnknown && v->first_guess())
      return true;
  return false;
}

bool SolveCommand::solve() {
  iterative_.solving = show_progress;
  iterative_.clear_report();
  // Every variable, on the sheet or not: inputs marked overdefined become
  // plain inputs again, outputs and errors become unknown.
  variables_.reset_all();
  bool solved;
  if (sheet_has_guess()) {
    solved = iterative_.iterative_solve();
  } else {
    iterative_.show_solver_message();
    screen_.refresh();
    solved = iterative_.direct().direct_solve();
    if (sheet_has_unknown_with_first_guess()) solved = iterative_.iterative_solve();
  }
  iterative_.solving = false;
  if (solved) {
    solve_needed_ = false;
    return true;
  }
  solve_needed_ = true;
  keyboard_.acknowledge_break();
  keyboard_.flush_typeahead();
  if (!explain_failure || !explain_failure()) screen_.error_beep();
  return false;
}

}  // namespace calvox
