#pragma once
// The Direct Solver: fills in unknown values by treating every node of every
// compiled rule as a small constraint among its cells, forwards through the
// evaluate handler and backwards through the inverse handlers, until a whole
// sweep over the rules changes nothing or a rule fails.
//
// How others use it
// -----------------
// - One DirectSolver per program instance, made with the instance's
//   Evaluator and the model (the rule rows in sheet order). Point break_flag
//   at the break key's flag (polled, never cleared, before every node solver
//   call) and install the redraw hook (called at the end of a direct solve
//   outside iteration).
// - The solve command calls direct_solve(). The Iterative Solver uses
//   reset_rules(), rule_step_single_pass(), report_rule_failure(),
//   mark_cells(), last_solver_error and iteration_number.
// - Node solvers (compiler/operator_record.h: bool (*)(DirectSolver&, Node&))
//   reach the evaluator through evaluator() and use apply_handler(),
//   consistency_check() and compute_or_check() from here; they are called only
//   through node_step().
// - Nothing here allocates: a solve works in place on the cells and statuses
//   of the compiled rules. Only recording a schedule under a pin may take
//   room, the first times (it is kept from pin to pin).
// - A run of many solves on a model whose rule rows stay put (an iterative
//   solve, a table) holds a RowPin for its length: the rule-level operations
//   then walk a list of the non-empty rows taken once, instead of asking the
//   model for every row on every sweep. for_each_rule_row() walks the rows
//   the same way for callers.
// - Under a pin, direct_solve() records what it does and replays it while
//   the same pattern of known cells comes back (solver/schedule.h), with
//   the same results to the bit. Between direct solves, only this class
//   changes the cells that are nodes' results, apart from the residual
//   cells' states; whatever else changes (values, inputs, guesses, the
//   residual nodes' operators) a replay notices or follows. A caller that
//   shows nothing between the direct solves of an iteration sets
//   trials_unseen, and the steps that feed no residual then wait for the
//   final solve when they cannot fail.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "compiler/model.h"
#include "compiler/node.h"
#include "compiler/operator_record.h"
#include "compiler/rule_row.h"
#include "compiler/variable_table.h"
#include "eval/cell.h"
#include "eval/evaluator.h"
#include "solver/schedule.h"

namespace calvox {

// The outcome of node list solving when a pass made progress but nodes are
// left unsolved. It is never stored: a rule with this outcome goes back to
// kStatusUnsatisfied. The other outcomes are status codes: kStatusSatisfied
// when every node is solved, kStatusUnsatisfied when the first pass made no
// progress, or the failure status of a node. It is no status code: a type of
// its own (no StatusCode) and a number below every status code's, so that
// neither can be taken for the other; it reads as the int of the outcomes.
struct ListOutcome {
  int number;
  constexpr operator int() const { return number; }
};
inline constexpr ListOutcome kListProgress{kFirstStatus - 1};

// What the Direct Solver carries from one solve to the next, besides the
// model's cells and statuses: a later solve or the caller reads it. A caller
// that solves many times from one starting point (a table's rows) saves it
// and puts it back whole (save_state(), restore_state()), so state of this
// kind is declared here and nowhere else in the class. Settings, the pinned
// row lists, caches that give the same results whatever they hold and the
// counters kept for tests stay in the class.
struct DirectSolveState {
  // Negative outside the Iterative Solver; a direct solve redraws only then.
  int iteration_number = -1;
  // The status code of the last rule that failed.
  std::int16_t last_solver_error = 0;
};

// What the residual walk (DirectSolver::residual_walk) hands each rule it
// finds inconsistent: the Iterative Solver's residual nodes.
class ResidualConverter {
 public:
  // Turns the rule's equation into a residual; `sweep` counts the walk's
  // sweeps from 1. The residual cells made (0: the rule has no equation).
  virtual int convert(RuleRow& row, int sweep) = 0;
  // Undoes every conversion since the walk began.
  virtual void undo() = 0;

 protected:
  ~ResidualConverter() = default;
};

class DirectSolver : public DirectSolveState {
 public:
  // `model` may be null for a solver used only on loose node lists (value
  // text evaluation); set it before calling the rule-level operations.
  explicit DirectSolver(Evaluator& evaluator, const Model* model = nullptr)
      : ev_(evaluator), model_(model) {}
  DirectSolver(const DirectSolver&) = delete;
  DirectSolver& operator=(const DirectSolver&) = delete;

  Evaluator& evaluator() { return ev_; }
  const Model* model() const { return model_; }
  void set_model(const Model* model) { model_ = model; }

  // The break key's flag: non-zero while a break is pending. Null: none.
  const std::atomic<int>* break_flag = nullptr;
  // A further break test, for tests that count or steer the polls; asked
  // before the flag is read. Empty: none.
  std::function<bool()> break_pending;
  // The break test polled before every node solver call: the hook, then the
  // flag.
  bool break_requested() const {
    if (break_pending && break_pending()) return true;
    return break_flag && break_flag->load(std::memory_order_relaxed) != 0;
  }
  // Redraws the variable sheet, its subsheet and the rule sheet wherever a
  // window shows them. Empty: nothing.
  std::function<void()> redraw;

  // While a RowPin lives, direct_solve() records what it did for each
  // pattern of known cells it started from and replays that while the
  // pattern comes back (solver/schedule.h), with the same results to the bit.
  // False: every solve walks the rules the long way (tests compare the two).
  bool use_schedules = true;
  // Schedules are used from this many direct solves into the outermost pin
  // on: a single solve (a dozen direct solves) walks as without them, a
  // table's rows soon replay.
  long schedule_after = 64;
  // Nothing shows the cells between the direct solves of an iteration (no
  // screen is drawn). A replay during an iteration may then leave for the
  // final solve what neither feeds a residual nor can fail: steps whose
  // results no other step reads, in ranges that cannot overflow
  // (solver/schedule.h).
  bool trials_unseen = false;
  // Direct solves replayed from a schedule, and those recorded into one,
  // since the solver was made (for tests and benchmarks).
  long replayed_solves = 0;
  long recorded_solves = 0;
  // Replays that left steps for the final solve.
  long deferred_solves = 0;
  // Trial evaluations that repeated the replay before them (trial_solve()),
  // and those of them that came out otherwise and were solved again.
  long repeated_solves = 0;
  long repeats_given_up = 0;
  // Residual walks replayed from a schedule.
  long replayed_walks = 0;

  // The variables and, through them, the names; the node-level functions
  // that look at variables (VALUE, GIVEN, KNOWN, EVLTD, SYS_INFO) need it.
  // Null: those fail with an evaluation error.
  VariableTable* variables = nullptr;

  // While one lives, the rule-level operations walk the model's non-empty
  // rule rows as they were when the outermost pin was taken, and reset_rules
  // resets the cells and nodes of those rows from a list made then, each
  // cell once and constants left out. No rule row may be added, removed,
  // replaced or recompiled meanwhile, and no constant cell changed (statuses,
  // the other cells and values may change). Pins nest; taking the
  // lists is the only allocation, and their room is kept for the next pin.
  class RowPin {
   public:
    explicit RowPin(DirectSolver& solver);
    ~RowPin();
    RowPin(const RowPin&) = delete;
    RowPin& operator=(const RowPin&) = delete;

   private:
    DirectSolver& solver_;
  };

  // Calls f(RuleRow&) for every non-empty rule row in sheet order until it
  // returns false; false then, true when every row was visited.
  template <class F>
  bool for_each_rule_row(F&& f) const {
    if (pins_ > 0) {
      for (RuleRow* row : pinned_rows_)
        if (!f(*row)) return false;
      return true;
    }
    if (!model_) return true;
    const int rows = model_->rule_row_count();
    for (int i = 0; i < rows; ++i)
      if (RuleRow* row = model_->rule_row(i); row && !f(*row)) return false;
    return true;
  }

  DirectSolveState save_state() const { return *this; }
  void restore_state(const DirectSolveState& state) { DirectSolveState::operator=(state); }

  // ---- Rule level ---------------------------------------------------------

  // Resets the evaluator and the rules, then sweeps the rules in sheet order
  // until a sweep makes no progress. True when no rule failed; false when a
  // rule failed or the solve was aborted.
  bool direct_solve();
  // The same as direct_solve(), for the Iterative Solver's trial evaluations:
  // since the last direct solve only the guesses' values changed and the
  // residual cells were made unknown. When that solve replayed a schedule
  // as a trial evaluation (trials_unseen), nothing else has changed, so the
  // pattern and the schedule are the same: the replay is repeated at once,
  // without the reset, the pattern and the search that would find them.
  bool trial_solve();
  // The same as direct_solve() for a solve whose failure the caller passes
  // over: it resets the rules before it reads a cell or a status. A replay
  // that ends in a rule's failure then leaves the failing rule's cells
  // unmarked, until finish_probe() marks them as direct_solve() would have
  // (for a caller that reads them after all).
  bool probe_solve();
  void finish_probe();
  // The Iterative Solver's evaluation with residuals: from the reset, one
  // pass over each rule in sheet order, sweep after sweep until a sweep
  // makes no progress or a rule fails; a rule found inconsistent goes to
  // `converter`, and the walk goes on. The residual cells made in all, or -1
  // when a rule failed (its cells marked; after the break key, every rule
  // reset). Under a pin it is recorded and replayed as direct_solve() is.
  int residual_walk(ResidualConverter& converter);
  // Every rule but a comment or an unparsed one goes back to
  // kStatusUnsatisfied (kStatusUndeterminedCondition with a condition), its
  // nodes to kStatusUnsatisfied and its argument cells through reset cell.
  void reset_rules();
  // Advances one rule (condition first); true when something changed. Only
  // unsatisfied and undetermined rules take part; that test is made here,
  // where a sweep over solved rules costs no call.
  bool rule_step(RuleRow* row) { return takes_part(row) && step_rule(row, false); }
  // The same with one pass over each node list.
  bool rule_step_single_pass(RuleRow* row) { return takes_part(row) && step_rule(row, true); }
  // True (after recording the failure and marking cells, or resetting the
  // rules after kStatusSolutionAborted) when the rule's status is a failure.
  bool report_rule_failure(RuleRow* row);
  // Marks the cells of the failing list (the condition's when one of its nodes
  // carries `status`, else the rule's): inputs become overdefined for
  // inconsistency, computed values become computed with error or overdefined,
  // everything unknown becomes error. Each cell is marked once.
  void mark_cells(RuleRow& row, int status);

  // ---- Node level ---------------------------------------------------------

  // Passes over the list until one makes no progress: a list outcome (see
  // kListProgress).
  int solve_node_list(Node* first);
  // Exactly one pass: kStatusSatisfied when all are solved,
  // kStatusUnsatisfied when the pass made no progress, kListProgress
  // otherwise, or a failure status.
  int solve_node_list_single_pass(Node* first);
  // kStatusSolutionAborted and progress when the break key is pending;
  // otherwise the node's operator's node solver (no node solver: no
  // progress).
  bool node_step(Node& node);

  // Calls `handler` (operands already on the stack) and stores its result in
  // `target`; turns evaluation errors into the node's status (the
  // undetermined codes: solved without a value; kStatusUnderflow: 0.0 stored,
  // the status kept; kStatusDomainError and kStatusArgumentError:
  // kStatusInvalidSymbolic; failures give the target the error state). No
  // handler: the evaluator is reset and there is no progress.
  bool apply_handler(Handler handler, Node& node, ValueCell& target);
  // The stack holds the result value, then the argument values: sets the
  // node's status to kStatusSatisfied when they agree (check handler, or
  // evaluate and approximate equality, an undetermined outcome counting as
  // agreement), otherwise to kStatusInconsistent.
  void consistency_check(const HandlerBlock* block, Node& node);
  // For handlers that fill several cells: when `target` is unknown, apply the
  // handler into it (its progress flag is returned); otherwise compare the
  // handler's result with the target, set the status to kStatusSatisfied or
  // kStatusInconsistent and report progress. No handler: the evaluator is
  // reset and there is no progress.
  bool compute_or_check(Handler handler, Node& node, ValueCell& target);
  // True when there is no evaluation error, or an undetermined one
  // (kStatusUndeterminedDivide, kStatusUndeterminedPower,
  // kStatusUndeterminedAngle: the evaluator is then reset).
  bool undetermined_test();

  // ---- The generic node solvers (the slots of operator records) -----------

  static bool constant_node_solver(DirectSolver& solver, Node& node);
  static bool unary_node_solver(DirectSolver& solver, Node& node);
  static bool binary_node_solver(DirectSolver& solver, Node& node);

 private:
  // How the rules are walked: without a break hook, with one (polled before
  // every node), or recording a schedule.
  enum class Walk { kPlain, kHook, kRecord };
  // The node-level hot path (see direct_solver.cpp); `flag` is the break flag
  // (or one never raised).
  template <Walk W>
  bool step(Node& node, const std::atomic<int>& flag);
  bool dispatch(Node& node);
  // dispatch() adding what the step did to the schedule being recorded.
  bool dispatch_recording(Node& node);
  bool unary_step(Node& node);
  bool binary_step(Node& node);
  bool apply(Handler handler, Node& node, ValueCell& target);
  bool apply(Handler handler, Node& node, ValueCell& target, double x);
  bool apply(Handler handler, Node& node, ValueCell& target, double x, double y);
  // apply() after the handler left an evaluation error.
  bool settle_error(Node& node, ValueCell& target);

  static bool takes_part(const RuleRow* row) { return row && row->status <= kStatusPartial; }
  bool step_rule(RuleRow* row, bool single_pass);
  // step_rule() inlined, for the sweeps of direct_solve() too.
  template <Walk W>
  [[gnu::always_inline]] bool advance_rule(RuleRow* row, bool single_pass,
                                           const std::atomic<int>& flag);
  // The sweeps of direct_solve(); true when no rule failed.
  template <Walk W>
  bool sweep();
  template <Walk W>
  [[gnu::always_inline]] bool sweep_step(RuleRow& row, const std::atomic<int>& flag, bool& progress,
                                         bool& open);
  int solve_list(Node* first, bool single_pass);
  template <Walk W>
  int solve_list(Node* first, bool single_pass, const std::atomic<int>& flag);
  // solve_list() inlined.
  template <Walk W>
  [[gnu::always_inline]] int list_passes(Node* first, bool single_pass,
                                         const std::atomic<int>& flag);

  // The residual walk's sweeps, recorded when a recording is under way.
  int walk_rules(ResidualConverter& converter);
  // The residual walk under a pin after the pinned reset: replayed, or
  // walked and recorded.
  int scheduled_walk(ResidualConverter& converter);

  // ---- Schedules (solver/schedule.cpp) ----
  // A direct solve under a pin after the pinned reset: replayed, or walked
  // and recorded; true when no rule failed.
  bool scheduled_solve();
  // The schedule recorded for the pattern in pattern_, or null.
  Schedule* find_schedule();
  // It was recorded for that pattern and not tried in this solve.
  bool fits(const Schedule& s) const;
  // Starts recording the pattern in pattern_ over a free or the oldest
  // schedule; ends it.
  Schedule& begin_recording(Schedule* over);
  void end_recording();
  // The schedule used (null: none) follows the one used before.
  void follow(Schedule* s);
  // How a replay ended: kReplayed, kReplayFailed (a rule failed, as
  // recorded), kReplayAborted (the break flag) or kReplayDiffers.
  enum class Replay { kReplayed, kReplayFailed, kReplayAborted, kReplayDiffers };
  // What the scheduled solve and walk share: the schedules that fit the
  // pattern tried in turn (`undo` puts back what a replay that came out
  // otherwise did besides the cells), kReplayDiffers when none replayed it;
  // and the long way, `walk(recording)` true when no rule failed.
  template <class Undo>
  Replay try_schedules(Undo&& undo);
  template <class Long>
  bool walk_long_way(Long&& walk);
  // Replays the schedule.
  Replay replay(Schedule& s);
  // The break flag is raised, and a walk of the schedule would have noticed
  // it; the solve then ends as the walk ends it: aborted, every rule reset.
  // (The walk polls the flag before every node: a replay of no node step
  // does not.)
  bool break_noticed(const Schedule& s) const {
    return s.node_steps > 0 && break_flag && break_flag->load(std::memory_order_relaxed) != 0;
  }
  Replay abort_replay();
  Replay replay_ops(Schedule& s, std::vector<ScheduleOp>& ops);
  // The deferred steps of a trial evaluation, from their operands' sizes,
  // can neither fail nor overflow.
  bool deferred_steps_safe(Schedule& s);
  bool bounds_hold(Schedule& s, double floor, double scale);
  // At the end of a recording: which steps a trial evaluation may defer.
  void plan_deferred(Schedule& s);
  // At the end of a recording: which steps depend on inputs alone.
  void mark_invariant(Schedule& s);
  // A trial evaluation repeating the replay before it (schedule.h:
  // RepeatStep): the steps are built at the first, then worked out.
  void build_repeat(Schedule& s);
  Replay repeat_ops(Schedule& s);
  // One operation whose outcome is compared, after its fast form did not apply.
  bool replay_apply(ScheduleOp& op);
  // Adding to the schedule being recorded.
  ScheduleOp& record(ScheduleStep step, Node* node);
  void record_rule_status(RuleRow& row);
  void record_condition(ValueCell* cell);
  void record_failure(RuleRow& row);
  // The recording is of no use (a failure, a dirty evaluator, a node solver
  // that wrote cells of other nodes).
  void record_nothing() {
    if (recording_) recording_->valid = false;
  }
  static void reset_node_list(Node* first);
  static bool list_has_status(const Node* first, int status);

  Evaluator& ev_;
  const Model* model_;
  // reset_rules() from the pinned lists; false (nothing done) when a row's
  // status no longer says what it said at the pin (comment or unparsed).
  // `scheduled`: the pattern is worked out for a scheduled solve, and the
  // nodes are left for reset_inner(), which must follow before the rules
  // are walked.
  bool reset_pinned(bool scheduled);
  // The part of it that resets the nodes and their result cells.
  void reset_inner();
  // reset_rules() the long way, row by row.
  void reset_every_row();

  // The schedules of this pin, the one being recorded (null: none) and the
  // pattern the last pinned reset left.
  static constexpr std::size_t kSchedules = 8;
  // The digests of the last patterns walked without a schedule.
  static constexpr std::size_t kSeen = 16;
  std::uint64_t seen_[kSeen] = {};
  std::size_t seen_next_ = 0;
  // Direct solves since the outermost pin was taken.
  long pin_solves_ = 0;
  std::vector<Schedule> schedules_;
  Schedule* recording_ = nullptr;
  long schedule_clock_ = 0;
  // Scheduled solves so far; the schedule used last (null: none).
  long schedule_solves_ = 0;
  Schedule* last_schedule_ = nullptr;
  std::vector<std::uint64_t> pattern_;
  // The operators of the rows' last nodes at the last pinned reset, and a
  // digest of them and the pattern.
  std::vector<const OperatorRecord*> last_ops_;
  std::uint64_t pattern_key_ = 0;
  static constexpr std::uint64_t kKeyFactor = 0x9E3779B97F4A7C15ULL;
  // After a pinned reset, where the nodes' result cells and statuses may
  // differ from their reset state: nowhere (nothing_written_), where the
  // schedule replayed or recorded since writes, or anywhere (null).
  const Schedule* written_ = nullptr;
  Schedule nothing_written_;
  // A node solver wrote cells of other nodes: this pin records nothing more.
  bool unschedulable_ = false;
  // A probe under way, and the rule whose failure in a probe's replay has
  // not marked its cells yet (null: none).
  bool probing_ = false;
  RuleRow* probe_failure_ = nullptr;
  // During a residual walk: where rules found inconsistent go, and the
  // residual cells a replay has made so far (walking_: the pattern is a
  // walk's).
  ResidualConverter* converter_ = nullptr;
  int walk_cells_ = 0;
  bool walking_ = false;
  static constexpr std::uint64_t kWalkKey = 0x57A1C;
  // The schedule the last solve replayed as a trial evaluation, leaving its
  // deferred steps undone (null: none); trial_solve() repeats it while
  // written_ still names it.
  Schedule* trial_ = nullptr;
  // Room for planning a schedule's deferred steps.
  std::vector<ValueCell*> scratch_cells_;
  std::vector<char> scratch_flags_;
  // The states of the pinned cells before a recorded call.
  std::vector<std::int16_t> states_before_;

  int pins_ = 0;
  std::vector<RuleRow*> pinned_rows_;
  // The pinned rows that reset_rules() resets (neither a comment nor
  // unparsed) and those it leaves alone.
  std::vector<RuleRow*> pinned_reset_rows_;
  std::vector<RuleRow*> pinned_kept_rows_;
  // The argument cells and condition cells of the resettable rows, each once
  // and constants left out, and their nodes (condition nodes included). The
  // cells are those that are not a pinned node's result first: the
  // pattern of a schedule is which of those are known after the reset.
  std::vector<ValueCell*> pinned_cells_;
  std::size_t pinned_outer_cells_ = 0;
  std::vector<Node*> pinned_nodes_;
  // The last node of each resettable row's list (the one the Iterative
  // Solver turns into a residual), or null.
  std::vector<Node*> pinned_last_nodes_;
  // The result cells of those nodes that reset_rules() leaves alone (a
  // residual's), and their contents before a replay, put back when the
  // replay is given up.
  std::vector<ValueCell*> pinned_loose_cells_;
  std::vector<ValueCell> loose_before_;
};

}  // namespace calvox
