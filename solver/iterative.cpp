#include "solver/iterative.h"

#include <cmath>

#include "console/messages.h"
#include "eval/approx.h"
#include "eval/number_text.h"
#include "eval/status.h"

namespace calvox {

namespace {

// The convergence figure: 5 significant digits, as short as it comes.
constexpr NumberFormat kConvergenceFormat{5, 1};
constexpr int kConvergenceWidth = 12;

}  // namespace

IterativeSolver::IterativeSolver(DirectSolver& direct, const OperatorTable& operators,
                                 SolverScreen& solver_screen, Memory* memory)
    : screen(solver_screen),
      direct_(direct),
      ev_(direct.evaluator()),
      ops_(operators.ops()),
      memory_(memory) {}

// ---- Small helpers ------------------------------------------------------------

bool IterativeSolver::run_direct_solve() {
  ++direct_solves_;
  reset_pending_ = false;  // a direct solve resets the rules first
  return direct_.direct_solve();
}

void IterativeSolver::make_pending_reset() {
  if (!reset_pending_) return;
  reset_pending_ = false;
  direct_.reset_rules();
}

IterativeSolver::VariablePin::VariablePin(IterativeSolver& solver) : solver_(solver) {
  if (solver_.variable_pins_++ > 0) return;
  solver_.sheet_variables_.clear();
  const Model* model = solver_.direct_.model();
  const int count = model ? model->variable_count() : 0;
  for (int i = 0; i < count; ++i)
    if (VariableRecord* v = model->variable(i)) solver_.sheet_variables_.push_back({v, i});
}

bool IterativeSolver::run_trial_solve() {
  ++direct_solves_;
  reset_pending_ = false;
  return direct_.trial_solve();
}

bool IterativeSolver::break_pending() const { return direct_.break_requested(); }

void IterativeSolver::solve_needed() { screen.mark_solve_needed(); }

void IterativeSolver::redraw_sheets(bool with_rule_sheet) {
  if (sheets_unseen) return;
  if (with_rule_sheet) screen.redraw_status_line();
  screen.redraw_variable_sheets();
  if (with_rule_sheet) screen.redraw_rule_sheet();
}

void IterativeSolver::save_guesses() {
  for (int j = 0; j < rec_.n; ++j) rec_.x[j] = rec_.guesses[j]->value;
}

void IterativeSolver::restore_guesses() {
  for (int j = 0; j < rec_.n; ++j) {
    rec_.guesses[j]->value = rec_.x[j];
    rec_.guesses[j]->state = kGuess;
  }
}

void IterativeSolver::set_residuals_unknown() {
  for (ValueCell* c : rec_.residuals) c->state = kUnknown;
}

double IterativeSolver::residual_value(int i) const {
  const ValueCell* c = rec_.residuals[i];
  return is_known(c) ? c->value : 0.0;
}

// ---- The solver message -------------------------------------------------------

void IterativeSolver::show_solver_message() {
  message_.empty();
  if (!solving || !screen.shows_messages()) return;
  const int number = direct_.iteration_number;
  if (number < 0) {
    append_message(message_, Msg::kDirectSolver);
  } else if (number == 0) {
    append_message(message_, Msg::kIterativeSolver);
  } else {
    append_message(message_, Msg::kIteration);
    message_.append_int(static_cast<std::int16_t>(number));
    if (!convergence_pending_) {
      append_message(message_, Msg::kConvergence);
      format_number(convergence_, kConvergenceFormat, kConvergenceWidth, message_);
      message_.trim_trailing();
    }
  }
  screen.show_message(message_);
}

// ---- Iterative solve ----------------------------------------------------------

void IterativeSolver::clear_report() {
  report.stage = IterationStage::kNone;
  report.reason = IterationEnd::kNotRun;
  report.iterations = 0;
  report.largest_residual = 0.0;
  report.failed_rule = 0;
  report.automatic_guesses.clear();
  report.found_by = IterationStage::kNone;
  report.polish_iterations = 0;
  report.newton_reason = IterationEnd::kNotRun;
  report.newton_iterations = 0;
  report.newton_residual = 0.0;
  report.can_go_on = false;
  report.guess_variables.clear();
  report.guess_values.clear();
  report.mode = mode;
}

bool IterativeSolver::iterative_solve() {
  {
    // The guesses chosen automatically are the solve command's to report.
    std::vector<std::string> automatic = std::move(report.automatic_guesses);
    clear_report();
    report.automatic_guesses = std::move(automatic);
  }
  largest_ = first_largest_ = 0.0;
  steps_ = 0;
  failed_column_ = -1;
  // The rule rows and the variable sheet's rows stay put for the whole run.
  const DirectSolver::RowPin pin(direct_);
  const VariablePin variables(*this);
  direct_.iteration_number = 0;
  reset_pending_ = sheets_unseen;
  if (!reset_pending_) direct_.reset_rules();
  show_solver_message();
  redraw_sheets(true);
  for (;;) {
    // (Re)start. Every way out of this start, returns and restart alike, puts
    // the equation nodes back as `residuals` ends.
    ResidualNodes residuals(ops_, residual_rows_);
    set_up_end_ = IterationEnd::kNotRun;
    const bool have_record = set_up(residuals);
    convergence_pending_ = true;
    solve_needed();
    if (!have_record) {
      note_end(IterationStage::kNone, set_up_end_);
      clean_up(false);
      return false;
    }
    if (rec_.m == 0 || rec_.k == 0) {
      // Nothing to iterate.
      const bool ok = finish(residuals, false);
      note_end(IterationStage::kNone, ok ? IterationEnd::kConverged : IterationEnd::kNotRun);
      return ok;
    }
    origin_.resize(static_cast<std::size_t>(rec_.n));
    for (int j = 0; j < rec_.n; ++j) origin_[j] = rec_.guesses[j]->value;
    steps_ = 0;
    for (;;) {
      if (break_pending()) {
        note_end(IterationStage::kNewton, IterationEnd::kBreak);
        clean_up(true);
        return false;
      }
      if (++direct_.iteration_number > kIterationLimit) return stop(residuals, Step::kGoOn);
      const Step r = iteration_step();
      if (r == Step::kFailed || r == Step::kSingular) return stop(residuals, r);
      if (r == Step::kRestart) {
        // A rule that is not a residual became inconsistent: move off the
        // spot and set up again; the iteration number keeps counting.
        perturb_guesses();
        free_record();
        break;
      }
      ++steps_;
      if (converged()) {
        note_end(IterationStage::kNewton, IterationEnd::kConverged);
        report.found_by = IterationStage::kNewton;
        polish(true);
        return finish_converged(residuals);
      }
      convergence_pending_ = false;
    }
  }
}

void IterativeSolver::note_end(IterationStage stage, IterationEnd reason) {
  report.stage = stage;
  report.reason = reason;
  report.iterations = direct_.iteration_number < 0 ? 0 : direct_.iteration_number;
  report.largest_residual = largest_;
}

int IterativeSolver::first_failed_rule() const {
  const Model* model = direct_.model();
  if (!model) return 0;
  for (int i = 0; i < model->rule_row_count(); ++i)
    if (const RuleRow* row = model->rule_row(i);
        row && row->status > 0 && row->status != kStatusInconsistent)
      return i + 1;
  return 0;
}

void IterativeSolver::note_singular_guesses() {
  report.guess_variables.clear();
  report.guess_values.clear();
  for (const SheetVariable& s : sheet_variables_) {
    const VariableRecord* v = s.record;
    for (int j = 0; j < rec_.n; ++j)
      if (rec_.guesses[j] == &v->cell) {
        report.guess_variables.push_back(s.row);
        report.guess_values.push_back(v->cell.value);
      }
  }
}

void IterativeSolver::set_guess_values(std::span<const double> values) {
  for (int j = 0; j < rec_.n; ++j) rec_.guesses[j]->value = values[j];
}

double IterativeSolver::difference_step(double v) const {
  return std::fabs(v) < kDifferenceStep ? kDifferenceStep : kDifferenceStep * v;
}

// `why` is kGoOn for the iteration limit.
bool IterativeSolver::stop(ResidualNodes& residuals, Step why) {
  const bool limit = why == Step::kGoOn;
  const int newton_iterations = direct_.iteration_number - (limit ? 1 : 0);
  IterationEnd reason = IterationEnd::kLimit;
  if (why == Step::kSingular) reason = IterationEnd::kSingular;
  if (why == Step::kFailed) reason = IterationEnd::kEvaluationFailed;
  if (limit && largest_ > first_largest_ && !is_approx_zero(largest_))
    reason = IterationEnd::kDiverging;
  const bool broken = break_pending();  // a direct solve was aborted
  if (broken) reason = IterationEnd::kBreak;
  const int failed_rule = why == Step::kFailed ? first_failed_rule() : 0;

  // The extended methods need a point of this start to go back to, and
  // numeric guesses.
  const bool extendable =
      !broken && (!limit || steps_ > 0) && !(why == Step::kFailed && failed_column_ < -1);
  if (mode == IterationMode::kExtended && extendable) {
    stopped_at_.resize(static_cast<std::size_t>(rec_.n));
    for (int j = 0; j < rec_.n; ++j) stopped_at_[j] = rec_.guesses[j]->value;
    const int number = direct_.iteration_number;
    const std::int16_t last_error = direct_.last_solver_error;
    const double convergence = convergence_;
    const bool pending = convergence_pending_;
    take_sheet_snapshot();
    const Extension e = extend(why);
    report.newton_reason = reason;
    report.newton_iterations = newton_iterations;
    report.newton_residual = largest_;
    if (e == Extension::kSolved) {
      polish(false);
      return finish_converged(residuals);
    }
    set_guess_values(stopped_at_);
    if (e == Extension::kBreak) {
      clean_up(true);
      return false;
    }
    // What the extended methods reached is in the report; the rest is as
    // the Newton iteration left it.
    direct_.iteration_number = number;
    direct_.last_solver_error = last_error;
    convergence_ = convergence;
    convergence_pending_ = pending;
    replay(why);
    restore_sheet_snapshot();
  } else {
    note_end(IterationStage::kNewton, reason);
    report.iterations = newton_iterations;
  }
  report.failed_rule = failed_rule;
  // Solving again goes on from the guesses' last values; after extended
  // methods that stalled it would only stall again.
  report.can_go_on = limit && guesses_from_status_ &&
                     (mode == IterationMode::kPlain || report.reason == IterationEnd::kLimit);
  if (why == Step::kSingular) {
    note_singular_guesses();
    singular_failure();
    return false;
  }
  if (why == Step::kFailed) {
    fail_iteration();
    return false;
  }
  const bool ok = finish(residuals, true);
  if (ok) report.reason = IterationEnd::kConverged;
  report.can_go_on = report.can_go_on && !ok;
  return ok;
}

IterativeSolver::Extension IterativeSolver::extend(Step why) {
  // Safeguarded Newton goes on from the last point whose evaluation
  // succeeded: the start of the step whose trial evaluation failed.
  std::span<const double> start = stopped_at_;
  if (why == Step::kFailed && failed_column_ == -1)
    start = std::span<const double>(rec_.x.data(), static_cast<std::size_t>(rec_.n));
  reached_.resize(static_cast<std::size_t>(rec_.n));
  convergence_pending_ = true;
  const ExtendedOutcome out = extended_.run(*this, start, origin_, reached_);
  report.stage = out.stage;
  report.reason = out.reason;
  report.iterations = direct_.iteration_number;
  report.largest_residual = out.largest_residual;
  if (out.reason == IterationEnd::kBreak) return Extension::kBreak;
  if (out.reason != IterationEnd::kConverged) return Extension::kFailed;
  report.found_by = out.stage;
  set_guess_values(reached_);
  return Extension::kSolved;
}

// ---- Set up -------------------------------------------------------------------

bool IterativeSolver::set_up(ResidualNodes& residuals) {
  if (choose_guesses() == 0) return false;
  if (!create_record()) {
    set_up_end_ = IterationEnd::kOutOfMemory;
    direct_.reset_rules();
    return false;
  }

  // Test without guesses: what can the Direct Solver find on its own?
  save_guesses();
  for (ValueCell* g : rec_.guesses) g->state = kUnknown;
  solve_needed();
  if (!run_direct_solve()) {
    restore_guesses();  // the failing rule keeps its status
    free_record();
    set_up_end_ = IterationEnd::kEvaluationFailed;
    report.failed_rule = first_failed_rule();
    return false;
  }
  rec_.k = 0;
  for (const ValueCell* g : rec_.guesses)
    if (g->state != kComputed) ++rec_.k;
  solve_needed();
  if (rec_.k > 0) restore_guesses();
  if (break_pending()) {
    free_record();
    return false;
  }
  if (rec_.k == 0) return true;  // every guessed variable was determined without guesses

  // Try the guesses as given. Should a rule fail, the walk below resets the
  // rules before it reads them; only a break leaves them to be seen.
  solve_needed();
  ++direct_solves_;
  reset_pending_ = false;
  if (direct_.probe_solve()) {
    rec_.k = 0;  // they already solve the model
    return true;
  }
  if (break_pending()) {
    direct_.finish_probe();
    free_record();
    return false;
  }
  if (residual_setup(residuals)) return true;
  if (break_pending()) set_up_end_ = IterationEnd::kBreak;
  free_record();  // the caller cleans up
  return false;
}

int IterativeSolver::choose_guesses() {
  if (!direct_.model()) return 0;
  int count = 0;
  for (const SheetVariable& s : sheet_variables_) {
    const VariableRecord* v = s.record;
    if (v->cell.state == kGuess && is_numeric(v->cell.value)) ++count;
  }
  guesses_from_status_ = count > 0;
  if (count == 0) {
    // Which variables are known is read after the reset (a guess's state is
    // the same before it and after).
    make_pending_reset();
    // Each unknown variable with a first guess becomes an input at that value,
    // the Direct Solver spreads what follows from it, and it is then marked as
    // a guess; a variable this made known is not chosen.
    for (const SheetVariable& s : sheet_variables_) {
      VariableRecord* v = s.record;
      if (is_known(&v->cell) || !v->first_guess()) continue;
      ++count;
      set_computed_value(v->cell, *v->first_guess());
      v->cell.state = kInput;
      solve_needed();
      run_direct_solve();  // the outcome does not matter here
      v->cell.state = kGuess;
    }
  }
  solve_needed();
  return count;
}

bool IterativeSolver::create_record() {
  free_record();
  rec_.guesses.clear();
  for (const SheetVariable& s : sheet_variables_) {
    VariableRecord* v = s.record;
    if (v->cell.state == kGuess && is_numeric(v->cell.value)) rec_.guesses.push_back(&v->cell);
  }
  rec_.n = static_cast<int>(rec_.guesses.size());
  if (rec_.n == 0) return false;
  if (!rec_.charge.take(memory_, kRecordBytes + kGuessBytes * static_cast<std::size_t>(rec_.n)))
    return false;
  rec_.x.assign(rec_.n, 0.0);
  rec_.step.assign(rec_.n, 0.0);
  rec_.k = 0;
  rec_.m = 0;
  return true;
}

void IterativeSolver::free_record() {
  rec_.n = rec_.k = rec_.m = 0;
  rec_.guesses.clear();
  rec_.residuals.clear();
  rec_.matrix.clear();
  rec_.charge.reset();
  rec_.residual_charge.reset();
}

// ---- Residuals ----------------------------------------------------------------

// On failure the residual nodes stay for the rule statuses to be read; the
// end of the start puts them back.
bool IterativeSolver::residual_setup(ResidualNodes& residuals) {
  int m = rec_.m = evaluate_with_residuals(residuals);
  if (break_pending()) return false;
  if (m == 0) return true;  // no rule is inconsistent at the guesses
  if (m < 0 || rec_.n > m) {
    // Once more from a nearby point, with the rules' own equations.
    residuals.restore();
    perturb_guesses();
    m = rec_.m = evaluate_with_residuals(residuals);
    if (break_pending()) return false;
    if (m == 0) return true;
    if (m < 0) {
      set_residual_rule_status(kStatusUnsatisfied, true);
      set_up_end_ = IterationEnd::kEvaluationFailed;
      report.failed_rule = first_failed_rule();
      return false;
    }
    if (rec_.n > m) {
      set_residual_rule_status(kStatusTooManyGuesses, false);
      set_up_end_ = IterationEnd::kTooManyGuesses;
      return false;
    }
  }

  rec_.residuals.clear();
  const std::size_t bytes = kResidualBytes * static_cast<std::size_t>(m);
  if (!rec_.residual_charge.take(memory_, bytes) || !rec_.matrix.create(m, rec_.n + 1, memory_)) {
    rec_.residual_charge.reset();
    set_residual_rule_status(kStatusOutOfMemory, false);
    set_up_end_ = IterationEnd::kOutOfMemory;
    return false;
  }
  rec_.F.assign(m, 0.0);
  // The residual cells in sheet order, the order the rows were converted in
  // when one sweep converted them all.
  auto take = [&](const RuleRow& row) {
    if (Node* node = row.residual) {
      rec_.residuals.push_back(node->result);
      if (node->op == ops_.c_subtract) rec_.residuals.push_back(node->args[node->arg_count - 1]);
    }
    return true;
  };
  if (residuals_in_order_)
    for (const RuleRow* row : residual_rows_) take(*row);
  else
    direct_.for_each_rule_row(take);
  return true;
}

int IterativeSolver::evaluate_with_residuals(ResidualNodes& residuals) {
  // The residual cells are in sheet order when one sweep converted every
  // row that was converted.
  struct Converter final : ResidualConverter {
    explicit Converter(ResidualNodes& r) : residuals(r) {}
    int convert(RuleRow& row, int sweep) override {
      const int cells = residuals.convert(row);
      if (cells > 0) {
        if (converting_sweep < 0) converting_sweep = sweep;
        in_order = in_order && converting_sweep == sweep;
      }
      return cells;
    }
    void undo() override {
      residuals.restore();
      converting_sweep = -1;
      in_order = true;
    }
    ResidualNodes& residuals;
    int converting_sweep = -1;  // the sweep that converted the first row
    bool in_order = true;
  } converter(residuals);
  const int count = direct_.residual_walk(converter);
  residuals_in_order_ = converter.in_order;
  return count;
}

// The rule's equation node becomes a subtraction whose result cell holds
// left side minus right side (for a complex equation, the real part in the
// result cell and the imaginary part in the extra cell). The rule keeps
// kStatusInconsistent for the rest of this evaluation. Gives the number of residual
// cells; 0 for a rule that does not end in an equation (nothing to iterate on).
int ResidualNodes::convert(RuleRow& row) {
  Node* node = last_node(row.nodes);
  if (!node) return 0;
  if (node->op == ops_.equation && ops_.subtract && node->result) {
    row.residual = node;
    rows_.push_back(&row);
    node->result->state = kResidual;
    node->op = ops_.subtract;
    return 1;
  }
  if (node->op == ops_.c_equation && ops_.c_subtract && node->result && node->arg_count == 5) {
    row.residual = node;
    rows_.push_back(&row);
    node->result->state = kResidual;
    node->args[node->arg_count - 1]->state = kResidual;
    node->op = ops_.c_subtract;
    return 2;
  }
  return 0;
}

void ResidualNodes::restore() {
  for (RuleRow* row : rows_) {
    if (!row->residual) continue;
    Node* node = row->residual;
    if (node->op == ops_.subtract)
      node->op = ops_.equation;
    else if (node->op == ops_.c_subtract)
      node->op = ops_.c_equation;
    row->residual = nullptr;
  }
  rows_.clear();
}

void IterativeSolver::set_residual_rule_status(std::int16_t status,
                                               bool only_unsatisfied_or_inconsistent) {
  direct_.for_each_rule_row([&](RuleRow& row) {
    if (!row.residual) return true;
    if (only_unsatisfied_or_inconsistent && row.status != kStatusInconsistent &&
        row.status != kStatusSatisfied)
      return true;
    row.status = status;
    return true;
  });
}

void IterativeSolver::perturb_guesses() {
  for (ValueCell* g : rec_.guesses) {
    double v = g->value;
    if (std::fabs(v) <= kAbsoluteTolerance) v = kPerturbedZero;
    ev_.random_fraction();
    const double r = ev_.pop();
    g->value = v + v * (1.0 + r) * kPerturbationScale;
  }
}

// ---- One iteration ------------------------------------------------------------

IterativeSolver::Step IterativeSolver::iteration_step() {
  // Trial evaluation at the current guesses.
  failed_column_ = -1;
  set_residuals_unknown();
  if (!run_trial_solve()) {
    if (direct_.last_solver_error == kStatusInconsistent) {
      show_solver_message();
      redraw_sheets(false);
      return Step::kRestart;
    }
    return Step::kFailed;
  }
  show_solver_message();
  redraw_sheets(false);

  for (int j = 0; j < rec_.n; ++j) {
    const std::optional<double> v = numeric_value_of(rec_.guesses[j]);
    if (!v) {
      failed_column_ = -2;
      return Step::kFailed;
    }
    rec_.x[j] = *v;
  }
  // The largest |F| as fmax() finds it from 0 (a NaN is passed over),
  // without the call.
  double largest = 0.0;
  for (int i = 0; i < rec_.m; ++i) {
    const double f = residual_value(i);
    rec_.F[i] = f;
    if (const double a = std::fabs(f); a > largest) largest = a;
  }
  largest_ = largest;
  if (steps_ == 0) first_largest_ = largest_;

  const Step jacobian = build_jacobian();
  if (jacobian != Step::kGoOn) return jacobian;

  set_residuals_unknown();
  const int n = rec_.n;
  for (int i = 0; i < rec_.m; ++i) rec_.matrix.at(i, n) = -rec_.F[i];
  // Singular: the guesses do not determine the residuals.
  if (!solve_linear_system(rec_.matrix, ev_)) return Step::kSingular;
  const int last = rec_.matrix.last_row();
  for (int j = 0; j < n; ++j) rec_.step[j] = rec_.matrix.at(last, j);
  compute_convergence();
  apply_limited_step();
  return Step::kGoOn;
}

void IterativeSolver::singular_failure() {
  direct_.reset_rules();
  direct_.for_each_rule_row([&](RuleRow& row) {
    if (row.residual) {
      row.status = kStatusDependencyError;
      direct_.report_rule_failure(&row);
    }
    return true;
  });
  clean_up(false);
}

void IterativeSolver::take_sheet_snapshot() {
  snapshot_cells_.clear();
  snapshot_statuses_.clear();
  for (const SheetVariable& s : sheet_variables_) snapshot_cells_.push_back(s.record->cell);
  direct_.for_each_rule_row([&](const RuleRow& row) {
    snapshot_statuses_.push_back(row.status);
    return true;
  });
}

void IterativeSolver::restore_sheet_snapshot() {
  std::size_t k = 0;
  for (const SheetVariable& s : sheet_variables_)
    if (k < snapshot_cells_.size()) {
      s.record->cell.state = snapshot_cells_[k].state;
      s.record->cell.value = snapshot_cells_[k].value;
      ++k;
    }
  k = 0;
  direct_.for_each_rule_row([&](RuleRow& row) {
    if (k < snapshot_statuses_.size()) row.status = snapshot_statuses_[k++];
    return true;
  });
}

void IterativeSolver::replay(Step why) {
  replay_at_.assign(stopped_at_.begin(), stopped_at_.end());
  if (why != Step::kFailed || failed_column_ >= 0) {
    // The last direct solve was a Jacobian column's, at the step's start.
    const int j = why == Step::kFailed ? failed_column_ : rec_.n - 1;
    replay_at_.assign(rec_.x.begin(), rec_.x.begin() + rec_.n);
    replay_at_[j] += difference_step(replay_at_[j]);
  }
  set_guess_values(replay_at_);
  set_residuals_unknown();
  run_direct_solve();
  set_guess_values(stopped_at_);
  if (why != Step::kFailed) set_residuals_unknown();
}

// ---- Polish -------------------------------------------------------------------

namespace {

// The largest correction of a step relative to the values it moved.
double relative_correction(const std::vector<double>& before, const std::vector<ValueCell*>& after,
                           int n) {
  double largest = 0.0;
  for (int j = 0; j < n; ++j) {
    const double d = std::fabs(after[j]->value - before[j]);
    const double size = std::fabs(after[j]->value);
    largest = std::fmax(largest, d == 0.0 ? 0.0 : size > 0.0 ? d / size : HUGE_VAL);
  }
  return largest;
}

// A correction at or below this leaves the values at rounding level: the
// finite-difference Jacobian is off by about its step (1e-5 relative), so
// the error left after such a step is far below the last digit.
constexpr double kRoundingLevel = 1e-14;

}  // namespace

// Newton steps from a converged point while the correction shrinks and is
// above rounding level. A step that does not shrink it, or fails, is taken
// back: the guesses end at the best point.
void IterativeSolver::polish(bool after_newton) {
  if (mode != IterationMode::kExtended) return;
  double last = after_newton ? relative_correction(rec_.x, rec_.guesses, rec_.n) : HUGE_VAL;
  save_guesses();  // where a failing step goes back to
  for (int i = 0; i < kPolishLimit && last > kRoundingLevel; ++i) {
    if (break_pending()) return;
    ++direct_.iteration_number;
    const Step r = iteration_step();
    if (r != Step::kGoOn) {
      set_guess_values(rec_.x);
      return;
    }
    ++report.polish_iterations;
    report.stage = IterationStage::kPolish;
    report.iterations = direct_.iteration_number;
    report.largest_residual = largest_;
    const double correction = relative_correction(rec_.x, rec_.guesses, rec_.n);
    if (correction >= last) {
      set_guess_values(rec_.x);
      return;
    }
    last = correction;
    convergence_pending_ = false;
  }
}

// ---- The extended methods' residual function ----------------------------------

bool IterativeSolver::evaluate(std::span<const double> x, std::span<double> f) {
  set_guess_values(x);
  set_residuals_unknown();
  if (!run_trial_solve()) return false;
  for (int i = 0; i < rec_.m; ++i) {
    const ValueCell* c = rec_.residuals[i];
    if (!is_known(c) || !is_numeric(c->value)) return false;
    f[i] = c->value;
  }
  return true;
}

void IterativeSolver::iterated(double largest_residual) {
  ++direct_.iteration_number;
  if (solving && screen.shows_messages()) {
    convergence_ = largest_residual == 0.0 ? 0.0 : std::log(largest_residual / kAbsoluteTolerance);
    convergence_pending_ = false;
  }
  show_solver_message();
  redraw_sheets(false);
}

// Column j is (F' - F) / h with F' the residuals after moving guess j by h.
// Gives kRestart when a direct solve found a rule inconsistent, kFailed for
// any other failure.
IterativeSolver::Step IterativeSolver::build_jacobian() {
  for (int j = 0; j < rec_.n; ++j) {
    ValueCell* g = rec_.guesses[j];
    const std::optional<double> value = numeric_value_of(g);
    if (!value) {
      failed_column_ = -2;
      return Step::kFailed;
    }
    const double v = *value;
    const double h = difference_step(v);
    if (ev_.error() != 0) {
      failed_column_ = -2;
      return Step::kFailed;
    }
    g->value = v + h;
    set_residuals_unknown();
    const bool ok = run_trial_solve();
    if (ok) {
      for (int i = 0; i < rec_.m; ++i) {
        double q = (residual_value(i) - rec_.F[i]) / h;
        if (q == 0.0) q = kZeroDerivative;  // keeps the column from being all zeros
        rec_.matrix.at(i, j) = q;
      }
    }
    g->value = v;
    if (!ok) {
      if (direct_.last_solver_error == kStatusInconsistent) return Step::kRestart;
      failed_column_ = j;
      return Step::kFailed;
    }
  }
  return Step::kGoOn;
}

void IterativeSolver::fail_iteration() {
  set_residual_rule_status(kStatusUnsatisfied, true);
  clean_up(false);
}

void IterativeSolver::compute_convergence() {
  if (ev_.error() != 0) {
    ev_.reset();
    convergence_ = kConvergenceAfterError;
    return;
  }
  // The figure is read only by the solver message.
  if (!solving || !screen.shows_messages()) return;
  double largest = 0.0;
  for (double f : rec_.F) largest = std::fmax(largest, std::fabs(f));
  convergence_ = largest == 0.0 ? 0.0 : std::log(largest / kAbsoluteTolerance);
}

void IterativeSolver::apply_limited_step() {
  for (int j = 0; j < rec_.n; ++j) {
    ValueCell* g = rec_.guesses[j];
    const double v = g->value;
    double d = rec_.step[j];
    if (std::fabs(v) <= kAbsoluteTolerance) {
      if (std::fabs(d) > kStepLimitAtZero) d = kStepLimitAtZero;
    } else if (std::fabs(d) > kStepLimitFactor * std::fabs(v)) {
      d = kStepLimitFactor * v;  // elevenfold, in the direction of the guess's sign
    }
    g->value = v + d;
  }
}

// The guesses have stopped moving (new value below, saved value on top) and
// every residual measured before the step is within the tolerance.
bool IterativeSolver::converged() const {
  for (int j = 0; j < rec_.n; ++j) {
    const std::optional<double> v = numeric_value_of(rec_.guesses[j]);
    if (!v || !approx_equal(*v, rec_.x[j])) return false;
  }
  for (double f : rec_.F)
    if (!is_approx_zero(f)) return false;
  return true;
}

// ---- The way out --------------------------------------------------------------

bool IterativeSolver::finish(ResidualNodes& residuals, bool reset_on_failure) {
  residuals.restore();  // the final solve runs on the rules' own equations
  const bool ok = run_direct_solve();
  if (ok)
    for (ValueCell* g : rec_.guesses) g->state = kComputed;
  clean_up(reset_on_failure && !ok);
  return ok;
}

// A final solve that fails after convergence is reported as the failed
// evaluation it is.
bool IterativeSolver::finish_converged(ResidualNodes& residuals) {
  const bool ok = finish(residuals, false);
  if (!ok) {
    report.reason = IterationEnd::kEvaluationFailed;
    report.failed_rule = first_failed_rule();
  }
  return ok;
}

void IterativeSolver::clean_up(bool reset) {
  direct_.iteration_number = -1;
  solve_needed();
  free_record();
  if (reset) direct_.reset_rules();
  redraw_sheets(true);
}

}  // namespace calvox
