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
// In extended iteration mode, when the direct solve leaves rules unsatisfied
// and the first guesses given do not determine their unknowns, it chooses
// guesses itself (solver/auto_guess.h) for each block of rules left with as
// many unknowns as rules, and iterates on them: after a success they are
// outputs like any solved unknown and the message line says "Solved by
// iteration on w, h"; after a failure the sheets are as the direct solve
// left them (the chosen variables unknown again), the solve has failed, and
// the message line says so. Blocks that are not square get a message with
// their counts and unknowns. IterativeSolver::report.automatic_guesses names
// the variables chosen (empty when none were).
//
// How others use it
// -----------------
// Make one with the program's Iterative Solver (which brings the Direct
// Solver, its solver message, the solving flag and the iteration mode), the
// variable table, the model the solvers work on, the keyboard, the screen,
// the message line and the solve-needed flag; call solve().

#include <functional>
#include <optional>
#include <vector>

#include "compiler/model.h"
#include "compiler/variable_table.h"
#include "console/keyboard.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "solver/auto_guess.h"
#include "solver/iterative.h"

namespace calvox {

class SolveCommand {
 public:
  SolveCommand(IterativeSolver& iterative, VariableTable& variables, const Model& model,
               Keyboard& keyboard, Screen& screen, MessageLine& message, bool& solve_needed)
      : iterative_(iterative),
        variables_(variables),
        model_(model),
        keyboard_(keyboard),
        screen_(screen),
        message_(message),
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
  // The outputs of the last solve, per sheet row, before they are cleared.
  void keep_last_values();
  // After a direct solve that succeeded, in extended mode: guesses chosen
  // and iterated on, or a message for the rules left. Empty: nothing was
  // done, and the solve goes on as in plain mode; otherwise the result.
  std::optional<bool> solve_with_automatic_guesses();
  // The message to show at the end of the command: `number` (the shown
  // message), with its text so far in pending_ and these names after it.
  void pend(int number, const std::vector<VariableRecord*>& names, bool error);
  // Shows "Solved by iteration on ..." and the like: the text, then the
  // names, as an error or as a notice, with `number` as the shown message.
  void show_with_names(TextBuffer& text, int number, const std::vector<VariableRecord*>& names,
                       bool error);

  IterativeSolver& iterative_;
  VariableTable& variables_;
  const Model& model_;
  Keyboard& keyboard_;
  Screen& screen_;
  MessageLine& message_;
  bool& solve_needed_;
  std::vector<std::optional<double>> last_values_;
  // The message to show at the end of the command (Msg::kNone: none), its
  // text so far, the names that follow and whether it is an error.
  int pending_number_ = Msg::kNone;
  TextBuffer pending_{MessageLine::kBufferCapacity};
  std::vector<VariableRecord*> pending_names_;
  bool pending_error_ = false;
};

}  // namespace calvox
