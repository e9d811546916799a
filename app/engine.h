#pragma once
// The model side of one running Calvox: the evaluator, the compiler with
// every built-in registered, the Direct and Iterative Solvers, value text
// evaluation, the model sheets and the solve command, wired to the program
// shell (keyboard, message and status lines, solve-needed flag) and to the
// worksheet (sheets, windows, field entry).
//
// Make it after the Program and the Worksheet and destroy it before them; it
// installs the solve command as the action of the variable and rule sheets
// (the application hands F9 to `solve`) and makes the model sheets the
// model the worksheet's field entry pre-parses against.

#include "app/program.h"
#include "app/solve_command.h"
#include "compiler/compiler.h"
#include "compiler/model_state.h"
#include "eval/evaluator.h"
#include "sheets/model_sheets.h"
#include "sheets/worksheet.h"
#include "solver/direct_solver.h"
#include "solver/iterative.h"
#include "solver/value_text.h"

namespace calvox {

class Engine : private SolverScreen {
 public:
  Engine(Program& program, Worksheet& worksheet);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Evaluator evaluator;
  CompilerContext compiler;
  DirectSolver direct;
  IterativeSolver iterative;
  ValueTextEvaluator values;
  ModelSheets model;
  SolveCommand solve;

  // Everything a solve, and the typing of values before it, change that a
  // later solve or its results read: the model's part (compiler/model_state.h),
  // the evaluator's pseudo-random state, the solvers' states and the
  // solve-needed flag. Each owner declares its part as one value beside it
  // and copies it whole, so state added there is saved and put back without
  // a change here. The value text evaluator and the solve command carry
  // nothing from one solve to the next. An instance that solves many times
  // from one starting point (a table's rows) saves it once and puts it back
  // before each solve, which then gives what it gives after a fresh load.
  struct SolveState {
    ModelState model;
    Evaluator::RandomState random;
    DirectSolveState direct;
    IterativeSolveState iterative;
    bool solve_needed = false;
  };
  void save_state(SolveState& state);
  void restore_state(const SolveState& state);

  // Cleared for an instance whose screen nobody looks at (the rows of a
  // table): the solvers' messages and sheet redraws are then skipped, which
  // on a small model cost more than the solve itself. Errors are still shown.
  void set_drawing(bool on) {
    drawing_ = on;
    solve.show_progress = on;
    direct.trials_unseen = !on;
    iterative.sheets_unseen = !on;
  }

 private:
  // After a failed solve: shows why the iteration ended; false when there
  // is nothing to show.
  bool explain_iteration_end();

  bool shows_messages() const override { return drawing_; }
  void show_message(const TextBuffer& text) override;
  void redraw_status_line() override;
  void redraw_variable_sheets() override;
  void redraw_rule_sheet() override;
  void mark_solve_needed() override;

  Program& program_;
  Worksheet& worksheet_;
  bool drawing_ = true;
};

}  // namespace calvox
