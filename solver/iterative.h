#pragma once
// The Iterative Solver: Newton iteration over the guesses, with every
// evaluation a complete direct solve.
//
// The guesses (cells in state kGuess, or the first guesses of unknown
// variables) are the unknowns. Every rule that is inconsistent at the guesses
// has its equation node turned into a subtraction (its residual node), whose
// result cell then holds left side minus right side. Each iteration measures the
// residuals, builds the Jacobian column by column with one extra direct solve
// per guess, solves J d = -F (solver/linear_algebra.h), limits the step and
// moves the guesses. It stops when the residuals are within the tolerance and
// the guesses have stopped moving, after 10 iterations, on a failure, or on
// the break key; every way out puts the equation nodes back. That is the
// whole of the kPlain mode; kExtended adds the polish and the methods of
// solver/extended_iteration.h (see iterative_solve()).
//
// How others use it
// -----------------
// - One IterativeSolver per program instance, made with the instance's
//   DirectSolver (which brings the evaluator, the model and the break test:
//   its break test is polled here too), the operator table (for the
//   equation and subtraction records) and the Memory that the iteration
//   record and matrix are charged against (null: uncharged).
// - The application implements SolverScreen (message line, status line,
//   sheet redraws, solve-needed flag) and hands it to the constructor.
// - The solve command sets `solving` for the whole command, calls
//   show_solver_message() before the Direct Solver ("Direct Solver") and
//   iterative_solve() when guesses are involved: true when the final direct
//   solve succeeded. It sets `mode` (the Engine, from the configuration) and
//   clears `report` (clear_report()) at the start of every solve; `report`
//   then says how the iterative solve ran. The iteration number lives in the Direct
//   Solver (`iteration_number`): -1 outside, 0 while setting up, 1.. during
//   iterations, counting on across restarts.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/model.h"
#include "compiler/operator_table.h"
#include "compiler/rule_row.h"
#include "console/memory.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "solver/direct_solver.h"
#include "solver/extended_iteration.h"
#include "solver/iteration_report.h"
#include "solver/linear_algebra.h"

namespace calvox {

// What the Iterative Solver asks of the screen and the application.
class SolverScreen {
 public:
  // True when the message line is seen: the solver messages are built and
  // shown only then (building them costs more than a small model's solve).
  virtual bool shows_messages() const = 0;
  // Shows the text on the message line.
  virtual void show_message(const TextBuffer& text) = 0;
  virtual void redraw_status_line() = 0;
  // Redraws the variable sheet and the variable subsheet wherever shown.
  virtual void redraw_variable_sheets() = 0;
  virtual void redraw_rule_sheet() = 0;
  // Sets the solve-needed flag (status line "F9").
  virtual void mark_solve_needed() = 0;

 protected:
  ~SolverScreen() = default;
};

// The rules' equation nodes while they serve as residual nodes. convert()
// turns a rule's equation ("=" or the complex equation) into the matching
// subtraction and records it as the rule's residual node; restore() puts
// every equation back and clears the rules' residual nodes, and so does the
// end of the object, so no way out of a run leaves a residual node behind.
// The rows converted are listed in `rows` (emptied here; its room is the
// caller's, kept from run to run), so restoring touches only those.
class ResidualNodes {
 public:
  ResidualNodes(const OperatorTable::Operators& ops, std::vector<RuleRow*>& rows)
      : ops_(ops), rows_(rows) {
    rows_.clear();
  }
  ~ResidualNodes() { restore(); }
  ResidualNodes(const ResidualNodes&) = delete;
  ResidualNodes& operator=(const ResidualNodes&) = delete;

  // Converts the rule's last node; the number of residual cells it gives (1,
  // 2 for a complex equation, 0 when the rule does not end in an equation).
  int convert(RuleRow& row);
  void restore();

 private:
  const OperatorTable::Operators& ops_;
  std::vector<RuleRow*>& rows_;  // converted since the last restore
};

// What the Iterative Solver carries from one solve to the next: a later
// solve or the caller reads it. A caller that solves many times from one
// starting point (a table's rows) saves it and puts it back whole
// (save_state(), restore_state()), so state of this kind is declared here
// and nowhere else in the class. Settings, the work room of a solve (filled
// before it is read, kept for its capacity), the solver message and the
// counters kept for tests stay in the class.
struct IterativeSolveState {
  // How the last iterative solve ran.
  IterationReport report;
};

class IterativeSolver : public IterativeSolveState, private ResidualFunction {
 public:
  static constexpr int kIterationLimit = 10;
  // Extended mode: Newton steps at most after convergence, to take the
  // solution from the convergence test's accuracy to rounding level.
  static constexpr int kPolishLimit = 4;
  // Finite-difference step: this, or this times the guess when larger.
  static constexpr double kDifferenceStep = 1e-5;
  // Stands in for a Jacobian entry that came out exactly zero.
  static constexpr double kZeroDerivative = 1e-5;
  // Step limit for a guess at zero; other guesses move at most 10 times
  // their own size.
  static constexpr double kStepLimitAtZero = 10.0;
  static constexpr double kStepLimitFactor = 10.0;
  // Perturbation: a near-zero guess is first moved here, then every guess
  // moves by v * (1 + r) * scale with r the pseudo-random fraction.
  static constexpr double kPerturbedZero = 9.9e-5;
  static constexpr double kPerturbationScale = 99e-6;
  // Convergence value after an evaluation error.
  static constexpr double kConvergenceAfterError = 100.0;

  // Accounted sizes of the iteration record: the counts and array references,
  // then per guess (cell reference, saved value, step) and per residual
  // (cell reference, value).
  static constexpr std::size_t kRecordBytes = 16;
  static constexpr std::size_t kGuessBytes = 18;
  static constexpr std::size_t kResidualBytes = 10;

  IterativeSolver(DirectSolver& direct, const OperatorTable& operators, SolverScreen& screen,
                  Memory* memory = nullptr);
  IterativeSolver(const IterativeSolver&) = delete;
  IterativeSolver& operator=(const IterativeSolver&) = delete;

  // Runs the iteration; true when the final direct solve succeeded (the
  // guessed variables then show the solution as outputs, state kComputed).
  // `report` says how it ran and why it ended.
  //
  // In kExtended mode a converged Newton iteration is polished (further
  // Newton steps while the correction shrinks, up to kPolishLimit), and where
  // Newton stops without a solution (the limit, a singular system, a failed
  // evaluation) the methods of solver/extended_iteration.h go on; when they
  // converge too, their point is polished and solved as Newton's would be.
  // When they fail, every guess, status and cell is put back to what the
  // Newton iteration alone leaves, and `report` says what they reached.
  bool iterative_solve();

  // A report for a solve that runs no iteration: only the mode set.
  void clear_report();

  // Builds the solver message for the current iteration number and, while
  // `solving` is set and the screen shows messages, shows it: "Direct
  // Solver" below 0, "Iterative Solver" at 0, then "Iteration: " n and, once
  // this start has one, ", Convergence: " with the last convergence value to
  // 5 significant digits. Otherwise the text is left empty and nothing is
  // shown.
  void show_solver_message();

  SolverScreen& screen;
  // The solve command's solving flag: set for the whole command.
  bool solving = false;
  // Nothing shows the sheets while an iterative solve runs (no screen is
  // drawn): the sheets are not redrawn, and the rules' reset at the start,
  // which only a redraw shows, waits for the first direct solve (a start
  // that ends before one makes it then).
  bool sheets_unseen = false;
  // The iteration mode in force.
  IterationMode mode = IterationMode::kExtended;

  // While one lives, the variable sheet's rows stay put: the solver lists
  // the variables of the sheet once, when the outermost pin is taken,
  // instead of asking the model for every row in every start. Pins nest;
  // iterative_solve() holds one. Taking the list is the only allocation, and
  // its room is kept for the next pin.
  class VariablePin {
   public:
    explicit VariablePin(IterativeSolver& solver);
    ~VariablePin() { --solver_.variable_pins_; }
    VariablePin(const VariablePin&) = delete;
    VariablePin& operator=(const VariablePin&) = delete;

   private:
    IterativeSolver& solver_;
  };

  IterativeSolveState save_state() const { return *this; }
  void restore_state(const IterativeSolveState& state) { IterativeSolveState::operator=(state); }

  DirectSolver& direct() { return direct_; }
  int iteration_number() const { return direct_.iteration_number; }
  // The last solver message built.
  const TextBuffer& message() const { return message_; }
  // Direct solves run by this solver since it was made (for tests and
  // benchmarks: each iteration costs one per guess plus one).
  long direct_solves() const { return direct_solves_; }

 private:
  // The iteration record of the current (re)start. It stays a member so its
  // arrays keep their capacity from run to run; free_record() empties it.
  // The residual nodes its residual cells belong to are the start's
  // ResidualNodes.
  struct Record {
    int n = 0;  // guesses
    int k = 0;  // guesses the Direct Solver could not compute without them
    int m = 0;  // residual cells; -1 after a failed evaluation with residuals
    std::vector<ValueCell*> guesses;
    std::vector<double> x;
    std::vector<double> step;
    std::vector<ValueCell*> residuals;
    std::vector<double> F;
    SolverMatrix matrix;
    MemoryCharge charge;
    MemoryCharge residual_charge;
  };

  // Outcomes of an iteration step and of building the Jacobian. kSingular
  // and kFailed leave the cleaning up to the caller.
  enum class Step { kGoOn, kRestart, kSingular, kFailed };
  // How the extended methods ended.
  enum class Extension { kSolved, kFailed, kBreak };

  // ResidualFunction, for the extended methods.
  int unknowns() const override { return rec_.n; }
  int residuals() const override { return rec_.m; }
  bool evaluate(std::span<const double> x, std::span<double> f) override;
  bool stopped() override { return break_pending(); }
  void iterated(double largest_residual) override;

  bool set_up(ResidualNodes& residuals);
  // Newton stopped without a solution: the extended methods in kExtended
  // mode, then (when they fail too) the way out of the Newton iteration.
  bool stop(ResidualNodes& residuals, Step why);
  Extension extend(Step why);
  void polish(bool after_newton);
  void singular_failure();
  // The Newton iteration's way out after a failed evaluation or a singular
  // system, or its last direct solve before the limit, run again so that the
  // cells and statuses are what it left.
  void replay(Step why);
  // The variables' cells and the rules' statuses where Newton stopped, put
  // back over the replay: a cell the failing solve did not reach keeps the
  // value it had then.
  void take_sheet_snapshot();
  void restore_sheet_snapshot();
  void set_guess_values(std::span<const double> values);
  double difference_step(double v) const;
  void note_end(IterationStage stage, IterationEnd reason);
  int first_failed_rule() const;
  void note_singular_guesses();
  int choose_guesses();
  bool create_record();
  bool residual_setup(ResidualNodes& residuals);
  int evaluate_with_residuals(ResidualNodes& residuals);
  void set_residual_rule_status(std::int16_t status, bool only_unsatisfied_or_inconsistent);
  void perturb_guesses();
  Step iteration_step();
  Step build_jacobian();
  void fail_iteration();
  void compute_convergence();
  void apply_limited_step();
  bool converged() const;
  bool finish(ResidualNodes& residuals, bool reset_on_failure);
  bool finish_converged(ResidualNodes& residuals);
  void clean_up(bool reset);
  void free_record();

  void save_guesses();
  void restore_guesses();
  void set_residuals_unknown();
  double residual_value(int i) const;
  bool run_direct_solve();
  // The rules' reset put off at the start (sheets_unseen), made now.
  void make_pending_reset();
  // A trial evaluation: since the last direct solve only the guesses' values
  // changed and the residual cells were made unknown.
  bool run_trial_solve();
  bool break_pending() const;
  void solve_needed();
  void redraw_sheets(bool with_rule_sheet);

  DirectSolver& direct_;
  Evaluator& ev_;
  ExtendedIteration extended_;
  // The guesses at the start of the current (re)start, where the dogleg and
  // Levenberg-Marquardt begin; where Newton stopped; the point the extended
  // methods reached.
  std::vector<double> origin_;
  std::vector<double> stopped_at_;
  std::vector<double> reached_;
  std::vector<double> replay_at_;
  std::vector<ValueCell> snapshot_cells_;
  std::vector<std::int16_t> snapshot_statuses_;
  // Iteration steps done since the (re)start; the guess whose Jacobian column
  // failed (-1: the trial evaluation failed).
  int steps_ = 0;
  int failed_column_ = -1;
  // The largest residual of the first and of the last step of this start.
  double first_largest_ = 0.0;
  double largest_ = 0.0;
  // Why set_up gave no record.
  IterationEnd set_up_end_ = IterationEnd::kNotRun;
  // The guesses came from cells with the status G.
  bool guesses_from_status_ = false;
  const OperatorTable::Operators& ops_;
  Memory* memory_;
  Record rec_;
  // ln(max |F| / absolute tolerance); 0 when every residual is exactly 0;
  // 100 after an evaluation error. Only the solver message reads it, so it is
  // worked out only while the message is built.
  double convergence_ = 0.0;
  // No figure yet since the last (re)start: the message shows none.
  bool convergence_pending_ = false;
  long direct_solves_ = 0;
  TextBuffer message_{80};
  // The start's rules are still to be reset (see sheets_unseen).
  bool reset_pending_ = false;
  // The rows the start's ResidualNodes converted; they are in sheet order
  // when the last evaluation with residuals converted them in one sweep.
  std::vector<RuleRow*> residual_rows_;
  bool residuals_in_order_ = false;
  // The variables of the sheet (non-empty rows, in order) with their rows,
  // listed by the outermost VariablePin.
  struct SheetVariable {
    VariableRecord* record;
    int row;
  };
  std::vector<SheetVariable> sheet_variables_;
  int variable_pins_ = 0;
};

}  // namespace calvox
