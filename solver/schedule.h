#pragma once
// The compiled schedule of a direct solve: the node steps and rule status
// changes that one direct solve made, in order, as a flat list of operations
// on cells. The Direct Solver records one while it walks the rules the long
// way under a row pin, keyed by the pattern it started from (which cells
// outside the rules' own results were known, and which operator each rule's
// last node had), and replays it whenever a solve starts from that pattern
// again. Replaying does exactly what the walk did, minus the tests whose
// answers the pattern fixes: which node is stepped next, which branch of its
// node solver runs, which pass and sweep follow.
//
// What a step does can still depend on the values: a quotient by zero, an
// overflow, a consistency check that fails, a relation that comes out the
// other way. Every operation therefore knows the outcome it had when it was
// recorded (the node's status, the target cell's state), and the replay
// stops at the first that comes out otherwise: the solve then starts again
// the long way, which repeats what the replay did up to there and goes on
// from it, so nothing is lost or done twice that shows.
//
// During an iteration, the direct solves between the first and the final one
// are trial evaluations: the Iterative Solver reads only the residuals and
// the guesses from them. When nothing shows the cells meanwhile, a replay
// then defers the steps that feed neither a residual nor any step that may
// fail or test something, and after the others works out from the sizes of
// their operands (the ranges of SIN, COS, TAN, ATAN and TANH, the plain
// arithmetic) whether any of them could fail or overflow. None could: they
// are left undone, their cells unknown, for the final solve to compute. One
// could: they are done then, which gives what doing them in their place
// gives, since none of them feeds any other step.
//
// A solve that ends in a rule's failure is recorded too, up to the failure;
// one aborted by the break key is not. Node solvers other than the
// generic ones and the rule equation are called as they are; every call of
// theirs is recorded, progress or not, with the states of all the node's
// cells after it, since their progress depends on more than which cells are
// known.

#include <cstdint>
#include <vector>

#include "compiler/node.h"
#include "compiler/operator_record.h"
#include "compiler/rule_row.h"
#include "eval/cell.h"

namespace calvox {

enum class ScheduleStep : std::uint8_t {
  // Plain arithmetic on two numbers into the target, as the plain handlers
  // compute it (solver/operator_handlers.h); the recorded outcome is a
  // computed value. Not the plain case: the handler is applied as by kApply2.
  kAdd,
  kSubtract,
  kReverseSubtract,
  kMultiply,
  kDivide,
  kSquare,  // x ^ 2
  // The same for one operand.
  kNegate,
  kIdentity,
  // The evaluate handler's library function (HandlerBlock::library) called
  // directly on a number; not a number in or out: as by kApply1.
  kLibrary,
  // `handler` applied to 0, 1 or 2 operands into the target (apply handler).
  kApply0,
  kApply1,
  kApply2,
  // Consistency check of `block` with the result x and the arguments y (and z).
  kCheck1,
  kCheck2,
  // The rule equation copying x into the target.
  kCopy,
  // Any other node solver, called; the progress flag and the states of the
  // node's result and argument cells after it are compared.
  kCall,
  // The rule's status becomes `status`.
  kRuleStatus,
  // The rule failed (report rule failure): the solve ends, a failure.
  kFailure,
  // The residual walk found the rule inconsistent: it goes to the walk's
  // converter, in sweep `status`, which made `state` residual cells.
  kConvert,
  // The condition cell x is tested; `state` is the class it had (below).
  kCondition,
};

// What the rule step found in a condition cell.
enum ConditionClass : std::int16_t {
  kConditionOpen = 0,  // still unknown
  kConditionFalse = 1,
  kConditionTrue = 2,
  kConditionInvalid = 3,
};

struct ScheduleOp {
  ScheduleStep step = ScheduleStep::kCall;
  // The node's status after the step; kRuleStatus: the rule's new status.
  std::int16_t status = 0;
  // The target's state after the step; kCall: the progress flag;
  // kCondition: the class.
  std::int16_t state = 0;
  // kCall: where the recorded cell states start in Schedule::states.
  std::uint32_t states_at = 0;
  Node* node = nullptr;
  RuleRow* row = nullptr;
  ValueCell* x = nullptr;
  ValueCell* y = nullptr;
  ValueCell* z = nullptr;
  ValueCell* target = nullptr;
  Handler handler = nullptr;
  double (*library)(double) = nullptr;
  const HandlerBlock* block = nullptr;
  NodeSolver solver = nullptr;
  // The last operands and result of a handler that gave a computed value:
  // the same operands give the same result again without the call.
  // It depends on inputs and constants alone and writes a node's result: a
  // replay right after a replay of the same schedule, with the same inputs,
  // finds it done.
  bool invariant = false;
  bool memo = false;
  std::uint64_t memo_x = 0;
  std::uint64_t memo_y = 0;
  double memo_result = 0.0;
};

// How the size of a deferred step's result is bounded by its operands'.
enum class BoundRule : std::uint8_t { kSum, kProduct, kQuotient, kSquare, kSame, kRange };

// A step that a trial evaluation may defer, with where its operands' sizes
// come from: the bound of an earlier deferred step (its index), or else the
// value of the cell (y: none when null).
struct DeferredBound {
  BoundRule rule = BoundRule::kSame;
  int x = -1;
  int y = -1;
  const double* x_value = nullptr;
  const double* y_value = nullptr;
  double range = 0.0;  // kRange: the handler's
};

// A step of a trial evaluation that repeats the replay before it (the same
// schedule, only the guesses' values changed since): the cells' states and
// the nodes' and rules' statuses are what that replay left, so only the
// value is worked out, from `x` (and `y`) into `out`; any other step is
// replayed whole (`op`).
struct RepeatStep {
  ScheduleStep step = ScheduleStep::kCall;
  const double* x = nullptr;
  const double* y = nullptr;
  double* out = nullptr;
  ValueCell* target = nullptr;
  ScheduleOp* op = nullptr;
};

struct Schedule {
  // The pattern it was recorded from, and whether it is a residual walk's.
  std::vector<std::uint64_t> known;
  bool walk = false;
  std::vector<const OperatorRecord*> last_ops;
  std::vector<ScheduleOp> ops;
  std::vector<std::int16_t> states;
  // The nodes it steps and the result cells of nodes that it may write, each
  // once (filled when the recording ends).
  std::vector<Node*> written_nodes;
  std::vector<ValueCell*> written_cells;
  // Recorded while rules were residuals (an iteration): the steps that feed
  // a residual, a test or a step that may fail, in order, and the others
  // (deferred) with their bounds. Empty: nothing may be deferred.
  std::vector<ScheduleOp> needed;
  std::vector<ScheduleOp> deferred;
  // `ops` and `needed` without the steps that depend on inputs alone, for
  // replays that find those done.
  std::vector<ScheduleOp> ops_variant;
  std::vector<ScheduleOp> needed_variant;
  std::vector<DeferredBound> bounds;
  std::vector<double> bound_values;
  // The cells whose values the bounds read, and sizes up to which the
  // bounds are known to hold (when `envelope`).
  std::vector<const double*> sources;
  std::vector<double> source_limits;
  bool envelope = false;
  // Which sources can change while the inputs do not (the guesses and what
  // follows from them): only those need checking in a trial evaluation that
  // repeats a replay with the same inputs.
  std::vector<std::uint32_t> variant_sources;
  // needed_variant as repeated by a trial evaluation (built at its first).
  // Empty and not repeatable when a step tests or may set more than a value.
  std::vector<RepeatStep> repeat;
  bool repeat_built = false;
  bool repeatable = false;
  // The cells known at the start that may be guesses.
  std::vector<ValueCell*> known_cells;
  // Those of them that were guesses.
  std::vector<ValueCell*> guess_cells;
  // The input cells the invariant steps read, and their values' bits at
  // the last replay.
  std::vector<const ValueCell*> inputs;
  std::vector<std::uint64_t> input_bits;
  // The digest of the pattern (DirectSolver::pattern_key_).
  std::uint64_t key = 0;
  // Every operation writes its node's status and its target's state before
  // anything reads them (no calls, no condition tests, every target given a
  // value): replayed right after itself, it needs no reset of the nodes.
  bool rewrites = false;
  // Node steps the walk made (the break flag is polled only when there were).
  long node_steps = 0;
  // When it was last recorded or replayed; the oldest is recorded over first.
  long last_used = 0;
  // The scheduled solve that last tried it.
  long tried = 0;
  // The last replay left the deferred steps undone: while its cells are not
  // reset (written_ still names it), they are still unknown.
  bool deferred_left = false;
  // The last two schedules used in the solve after this one (null: none),
  // the latest first.
  Schedule* next[2] = {nullptr, nullptr};
  bool valid = false;

  void clear() {
    known.clear();
    walk = false;
    last_ops.clear();
    ops.clear();
    states.clear();
    written_nodes.clear();
    written_cells.clear();
    needed.clear();
    deferred.clear();
    ops_variant.clear();
    needed_variant.clear();
    bounds.clear();
    bound_values.clear();
    sources.clear();
    source_limits.clear();
    envelope = false;
    variant_sources.clear();
    repeat.clear();
    repeat_built = false;
    repeatable = false;
    known_cells.clear();
    guess_cells.clear();
    inputs.clear();
    input_bits.clear();
    key = 0;
    rewrites = false;
    node_steps = 0;
    last_used = 0;
    tried = 0;
    deferred_left = false;
    next[0] = next[1] = nullptr;
    valid = false;
  }
};

}  // namespace calvox
