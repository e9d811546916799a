#pragma once
// The solve command (F9, and "!" on the variable and rule sheets).
//
// It clears the results of the previous solve, chooses the solvers (the
// Iterative Solver alone when a variable on the sheet is a guess; otherwise
// the Direct Solver, followed by the Iterative Solver when a variable is
// still unknown but has a first guess) and records the outcome in the
// solve-needed flag ("OK" after a solve that ran to the end, "F9" otherwise).
// A failed solve also clears the break flag, throws away type-ahead and
// sounds the error tone; the solvers have shown their own messages.
//
// How others use it
// -----------------
// Make one with the program's Iterative Solver (which brings the Direct
// Solver, its solver message and the solving flag), the variable table, the
// model the solvers work on, the keyboard, the screen and the solve-needed
// flag; call solve().

#include <functional>

#include "compiler/model.h"
#include "compiler/variable_table.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "solver/iterative.h"

namespace calvox {

class SolveCommand {
 public:
  SolveCommand(IterativeSolver& iterative, VariableTable& variables, const Model& model,
               Keyboard& keyboard, Screen& screen, bool& solve_needed)
      : iterative_(iterative),
        variables_(variables),
        model_(model),
        keyboard_(keyboard),
        screen_(screen),
        solve_needed_(solve_needed) {}
  SolveCommand(const SolveCommand&) = delete;
  SolveCommand& operator=(const SolveCommand&) = delete;

  // True when the solvers ran to the end ("OK"), false when they stopped.
  bool solve();

  // Shows why a failed solve failed as an error message (which beeps);
  // false when it has nothing to say (the solve then only beeps). Empty:
  // nothing to say.
  std::function<bool()> explain_failure;

  // Cleared when nobody looks at the screen: the solvers then do not even
  // build their progress messages ("Iteration 3, convergence ...").
  bool show_progress = true;

 private:
  // A row of the variable sheet holds a guess.
  bool sheet_has_guess() const;
  // A row holds a variable without a usable value that has a first guess.
  bool sheet_has_unknown_with_first_guess() const;

  IterativeSolver& iterative_;
  VariableTable& variables_;
  const Model& model_;
  Keyboard& keyboard_;
  Screen& screen_;
  bool& solve_needed_;
};

}  // namespace calvox
