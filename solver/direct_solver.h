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
//   of the compiled rules.
// - A run of many solves on a model whose rule rows stay put (an iterative
//   solve, a table) holds a RowPin for its length: the rule-level operations
//   then walk a list of the non-empty rows taken once, instead of asking the
//   model for every row on every sweep. for_each_rule_row() walks the rows
//   the same way for callers.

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
  // The node-level hot path (see direct_solver.cpp). kHook: break_pending is
  // set; `flag` is the break flag (or one never raised).
  template <bool kHook>
  bool step(Node& node, const std::atomic<int>& flag);
  bool dispatch(Node& node);
  bool unary_step(Node& node);
  bool binary_step(Node& node);
  bool apply(Handler handler, Node& node, ValueCell& target);
  bool apply(Handler handler, Node& node, ValueCell& target, double x);
  bool apply(Handler handler, Node& node, ValueCell& target, double x, double y);
  // apply() after the handler left an evaluation error.
  bool settle_error(Node& node, ValueCell& target);

  static bool takes_part(const RuleRow* row) { return row && row->status <= kStatusPartial; }
  bool step_rule(RuleRow* row, bool single_pass);
  // step_rule() inlined, for the sweeps of direct_solve().
  bool advance_rule(RuleRow* row, bool single_pass);
  // The sweeps of direct_solve(); true when no rule failed.
  template <bool kHook>
  bool sweep();
  template <bool kHook>
  [[gnu::always_inline]] bool sweep_step(RuleRow& row, const std::atomic<int>& flag, bool& progress,
                                         bool& open);
  int solve_list(Node* first, bool single_pass);
  template <bool kHook>
  int solve_list(Node* first, bool single_pass, const std::atomic<int>& flag);
  // solve_list() inlined.
  template <bool kHook>
  [[gnu::always_inline]] int list_passes(Node* first, bool single_pass,
                                         const std::atomic<int>& flag);
  static void reset_node_list(Node* first);
  static bool list_has_status(const Node* first, int status);

  Evaluator& ev_;
  const Model* model_;
  // reset_rules() from the pinned lists; false (nothing done) when a row's
  // status no longer says what it said at the pin (comment or unparsed).
  bool reset_pinned();
  // reset_rules() the long way, row by row.
  void reset_every_row();

  int pins_ = 0;
  std::vector<RuleRow*> pinned_rows_;
  // The pinned rows that reset_rules() resets (neither a comment nor
  // unparsed) and those it leaves alone.
  std::vector<RuleRow*> pinned_reset_rows_;
  std::vector<RuleRow*> pinned_kept_rows_;
  // The argument cells and condition cells of the resettable rows, each once
  // and constants left out, and their nodes (condition nodes included).
  std::vector<ValueCell*> pinned_cells_;
  std::vector<Node*> pinned_nodes_;
};

}  // namespace calvox
