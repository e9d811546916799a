#include "solver/direct_solver.h"

#include <algorithm>

#include "eval/status.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

// The break flag polled when none is set: never raised.
constinit const std::atomic<int> kNoBreak{0};

// The state a cell of a failing rule takes; `s` is the rule's status code.
std::int16_t marked_state(std::int16_t state, int s) {
  switch (state) {
    case kConstant:
    case kGuess:
    case kComputedOverdefined:
    case kInputOverdefined: return state;
    case kInput: return s < kStatusInconsistent ? kInput : kInputOverdefined;
    case kComputed: return s < kStatusInconsistent ? kComputedError : kComputedOverdefined;
    default: return kError;
  }
}

// While a list is being marked, a cell already marked carries its new state
// plus this offset, so a cell shared by several nodes is marked only once.
constexpr std::int16_t kMarkedOffset = 100;

void mark_once(ValueCell* cell, int s) {
  if (!cell || cell->state >= kMarkedOffset) return;
  cell->state = static_cast<std::int16_t>(marked_state(cell->state, s) + kMarkedOffset);
}

void unmark(ValueCell* cell) {
  if (cell && cell->state >= kMarkedOffset)
    cell->state = static_cast<std::int16_t>(cell->state - kMarkedOffset);
}

}  // namespace

// ---- Rule level -------------------------------------------------------------

DirectSolver::RowPin::RowPin(DirectSolver& solver) : solver_(solver) {
  if (solver_.pins_++ > 0) return;
  DirectSolver& s = solver_;
  s.pinned_rows_.clear();
  s.pinned_reset_rows_.clear();
  s.pinned_kept_rows_.clear();
  s.pinned_cells_.clear();
  s.pinned_outer_cells_ = 0;
  s.pinned_nodes_.clear();
  s.pinned_last_nodes_.clear();
  // The schedules of an earlier pin are of no use, but their room is kept.
  s.schedules_.reserve(kSchedules);  // they point at each other
  for (Schedule& old : s.schedules_) old.clear();
  for (std::uint64_t& k : s.seen_) k = 0;
  s.pin_solves_ = 0;
  s.recording_ = nullptr;
  s.last_schedule_ = nullptr;
  s.written_ = nullptr;
  s.unschedulable_ = false;
  if (!s.model_) return;
  // Constants (literals) are left out: resetting leaves them alone, and
  // nothing writes a known cell. A cell taken carries the mark offset until
  // the list is complete, so that a cell shared by several nodes is taken once.
  const auto take_cell = [&s](ValueCell* c) {
    if (!c || c->state == kConstant || c->state >= kMarkedOffset) return;
    c->state = static_cast<std::int16_t>(c->state + kMarkedOffset);
    s.pinned_cells_.push_back(c);
  };
  const auto take_list = [&](Node* first) {
    for (Node* n = first; n; n = n->next) {
      s.pinned_nodes_.push_back(n);
      for (int i = 0; i < n->arg_count; ++i) take_cell(n->args[i]);
    }
  };
  const int rows = s.model_->rule_row_count();
  for (int i = 0; i < rows; ++i) {
    RuleRow* row = s.model_->rule_row(i);
    if (!row) continue;
    s.pinned_rows_.push_back(row);
    if (row->status == kStatusComment || row->status == kStatusUnparsed) {
      s.pinned_kept_rows_.push_back(row);
      continue;
    }
    s.pinned_reset_rows_.push_back(row);
    s.pinned_last_nodes_.push_back(last_node(row->nodes));
    take_list(row->nodes);
    if (ConditionRecord* c = row->condition) {
      take_cell(c->cell);
      take_list(c->nodes);
    }
  }
  // The nodes' own result cells go after the others (they carry a second
  // offset meanwhile): only the others can be known after a reset.
  for (Node* n : s.pinned_nodes_)
    if (ValueCell* c = n->result; c && c->state >= kMarkedOffset && c->state < 2 * kMarkedOffset)
      c->state = static_cast<std::int16_t>(c->state + kMarkedOffset);
  std::vector<ValueCell*>& cells = s.pinned_cells_;
  const auto inner = std::partition(
      cells.begin(), cells.end(), [](const ValueCell* c) { return c->state < 2 * kMarkedOffset; });
  s.pinned_outer_cells_ = static_cast<std::size_t>(inner - cells.begin());
  // The last nodes' result cells not in the list (still unmarked), each once.
  s.pinned_loose_cells_.clear();
  for (Node* last : s.pinned_last_nodes_)
    if (ValueCell* c = last ? last->result : nullptr; c && c->state < kMarkedOffset) {
      c->state = static_cast<std::int16_t>(c->state + kMarkedOffset);
      s.pinned_loose_cells_.push_back(c);
    }
  for (ValueCell* c : s.pinned_loose_cells_) unmark(c);
  for (ValueCell* c : cells) {
    unmark(c);
    unmark(c);
  }
  s.pattern_.assign((s.pinned_outer_cells_ + 63) / 64, 0);
  s.last_ops_.assign(s.pinned_last_nodes_.size(), nullptr);
  s.loose_before_.resize(s.pinned_loose_cells_.size());
}

DirectSolver::RowPin::~RowPin() { --solver_.pins_; }

bool DirectSolver::probe_solve() {
  probing_ = true;
  const bool ok = direct_solve();
  probing_ = false;
  return ok;
}

void DirectSolver::finish_probe() {
  RuleRow* row = probe_failure_;
  probe_failure_ = nullptr;
  if (row) mark_cells(*row, row->status);
}

bool DirectSolver::direct_solve() {
  probe_failure_ = nullptr;
  ev_.reset();
  bool ok;
  const bool scheduled = use_schedules && pins_ > 0 && ++pin_solves_ > schedule_after &&
                         !unschedulable_ && !break_pending;
  if (pins_ > 0 && reset_pinned(scheduled)) {  // reset_rules(), inline
    if (scheduled) {
      ok = scheduled_solve();
    } else {
      ok = break_pending ? sweep<Walk::kHook>() : sweep<Walk::kPlain>();
      written_ = nullptr;
    }
  } else {
    reset_every_row();
    ok = break_pending ? sweep<Walk::kHook>() : sweep<Walk::kPlain>();
  }
  if (iteration_number < 0 && redraw) redraw();
  return ok;
}

int DirectSolver::residual_walk(ResidualConverter& converter) {
  probe_failure_ = nullptr;
  ev_.reset();
  const bool scheduled = use_schedules && pins_ > 0 && ++pin_solves_ > schedule_after &&
                         !unschedulable_ && !break_pending;
  if (scheduled) {
    if (reset_pinned(true)) return scheduled_walk(converter);
    reset_every_row();
  } else {
    reset_rules();
  }
  return walk_rules(converter);
}

int DirectSolver::walk_rules(ResidualConverter& converter) {
  int cells = 0;
  bool progress = true;
  bool failed = false;
  for (int sweep = 1; progress && !failed; ++sweep) {
    progress = false;
    for_each_rule_row([&](RuleRow& row) {
      if (!rule_step_single_pass(&row)) return true;
      progress = true;
      if (row.status <= 0) return true;
      if (row.status == kStatusInconsistent) {
        const int made = converter.convert(row, sweep);
        if (recording_) {
          ScheduleOp& op = record(ScheduleStep::kConvert, nullptr);
          op.row = &row;
          op.status = static_cast<std::int16_t>(sweep);
          op.state = static_cast<std::int16_t>(made);
        }
        cells += made;
        return true;
      }
      if (row.status == kStatusSolutionAborted)
        reset_rules();
      else
        mark_cells(row, row.status);
      failed = true;
      return false;
    });
  }
  return failed ? -1 : cells;
}

// As scheduled_solve(), for the walk: its schedules are keyed apart.
int DirectSolver::scheduled_walk(ResidualConverter& converter) {
  ++schedule_solves_;
  pattern_key_ = pattern_key_ * kKeyFactor + kWalkKey;
  walking_ = true;
  converter_ = &converter;
  int cells = -1;
  // A replay whose conversions came out otherwise is undone.
  const Replay r = try_schedules([&converter] { converter.undo(); });
  if (r != Replay::kReplayDiffers) {
    if (r == Replay::kReplayed) cells = walk_cells_;
  } else {
    walk_long_way([&](bool recording) {
      cells = walk_rules(converter);
      if (recording && cells < 0) record_nothing();  // a failing walk is walked again
      return cells >= 0;
    });
  }
  walking_ = false;
  converter_ = nullptr;
  return cells;
}

// The schedules recorded for the pattern are tried, the one that followed
// the last schedule used first; a step that comes out otherwise than
// recorded sends the solve to the next from the reset, and after the last
// the long way, which does again what the replays did up to there and is
// recorded anew.
bool DirectSolver::scheduled_solve() {
  ++schedule_solves_;
  const Replay r = try_schedules([] {});
  if (r != Replay::kReplayDiffers) return r == Replay::kReplayed;
  return walk_long_way([this](bool recording) {
    return recording ? sweep<Walk::kRecord>() : sweep<Walk::kPlain>();
  });
}

template <class Undo>
DirectSolver::Replay DirectSolver::try_schedules(Undo&& undo) {
  for (std::size_t i = 0; i < pinned_loose_cells_.size(); ++i)
    copy_cell(*pinned_loose_cells_[i], loose_before_[i]);
  // The rest of the reset: none when the schedule replayed last comes again
  // and writes every cell and node it wrote before whatever it replays.
  Schedule* s = find_schedule();
  if (!s || s != written_ || !s->rewrites) reset_inner();
  for (; s; s = find_schedule()) {
    s->tried = schedule_solves_;
    walk_cells_ = 0;
    const Replay r = replay(*s);
    if (r != Replay::kReplayDiffers) {
      ++(walking_ ? replayed_walks : replayed_solves);
      follow(s);
      // A probe's failure marked nothing: only the replay's cells differ
      // from their reset state.
      written_ = r == Replay::kReplayed || probe_failure_ ? s : nullptr;
      return r;
    }
    // Back to the start, the loose cells put back.
    undo();
    ev_.reset();
    written_ = nullptr;
    reset_rules();
    for (std::size_t i = 0; i < pinned_loose_cells_.size(); ++i)
      copy_cell(loose_before_[i], *pinned_loose_cells_[i]);
  }
  return Replay::kReplayDiffers;
}

// A pattern is recorded the third time it comes: recording costs about what
// two replays save.
template <class Long>
bool DirectSolver::walk_long_way(Long&& walk) {
  int seen = 0;
  for (const std::uint64_t k : seen_) seen += k == pattern_key_ ? 1 : 0;
  if (seen < 2) {
    seen_[seen_next_++ % kSeen] = pattern_key_;
    const bool ok = walk(false);
    follow(nullptr);
    written_ = nullptr;
    return ok;
  }
  Schedule& r = begin_recording(nullptr);
  const bool ok = walk(true);
  end_recording();
  follow(r.valid ? &r : nullptr);
  written_ = ok && r.valid ? &r : nullptr;
  return ok;
}

void DirectSolver::reset_node_list(Node* first) {
  for (Node* n = first; n; n = n->next) {
    // Held in locals: a cell's state could alias the argument count.
    ValueCell* const* args = n->args;
    const int count = n->arg_count;
    for (int i = 0; i < count; ++i)
      if (ValueCell* c = args[i]) reset_cell(*c);
    n->status = kStatusUnsatisfied;
  }
}

[[gnu::always_inline]] inline bool DirectSolver::reset_pinned(bool scheduled) {
  for (const RuleRow* row : pinned_kept_rows_)
    if (row->status != kStatusComment && row->status != kStatusUnparsed) return false;
  // A row found a comment here sends the rest the long way, which sets the
  // statuses set so far once more to the same.
  for (RuleRow* row : pinned_reset_rows_) {
    if (row->status == kStatusComment || row->status == kStatusUnparsed) return false;
    row->status = row->condition ? kStatusUndeterminedCondition : kStatusUnsatisfied;
  }
  ValueCell* const* cells = pinned_cells_.data();
  const std::size_t outer = pinned_outer_cells_;
  if (!scheduled) {
    for (std::size_t i = 0; i < outer; ++i) reset_cell(*cells[i]);
    reset_inner();
    return true;
  }
  // The pattern: which of the cells that are not a node's result are known.
  std::uint64_t* known = pattern_.data();
  std::uint64_t key = 0;
  for (std::size_t w = 0; w * 64 < outer; ++w) {
    std::uint64_t bits = 0;
    const std::size_t end = std::min(outer, w * 64 + 64);
    for (std::size_t i = w * 64; i < end; ++i) {
      ValueCell& c = *cells[i];
      reset_cell(c);
      bits |= static_cast<std::uint64_t>(is_known_state(c.state)) << (i - w * 64);
    }
    known[w] = bits;
    key = key * kKeyFactor + bits;
  }
  const std::size_t rows = pinned_last_nodes_.size();
  const OperatorRecord** ops = last_ops_.data();
  for (std::size_t i = 0; i < rows; ++i) {
    const Node* last = pinned_last_nodes_[i];
    ops[i] = last ? last->op : nullptr;
    key = key * kKeyFactor + reinterpret_cast<std::uintptr_t>(ops[i]);
  }
  pattern_key_ = key;
  return true;
}

// The nodes' result cells are written only by the solves: after a replay,
// only those it wrote are not in their reset state.
[[gnu::always_inline]] inline void DirectSolver::reset_inner() {
  if (const Schedule* w = written_) {
    for (ValueCell* c : w->written_cells) c->state = kUnknown;
    for (Node* n : w->written_nodes) n->status = kStatusUnsatisfied;
  } else {
    ValueCell* const* cells = pinned_cells_.data();
    for (std::size_t i = pinned_outer_cells_; i < pinned_cells_.size(); ++i) reset_cell(*cells[i]);
    for (Node* n : pinned_nodes_) n->status = kStatusUnsatisfied;
  }
  written_ = &nothing_written_;
}

void DirectSolver::reset_rules() {
  probe_failure_ = nullptr;
  if (pins_ == 0 || !reset_pinned(false)) reset_every_row();
}

void DirectSolver::reset_every_row() {
  written_ = nullptr;
  for_each_rule_row([](RuleRow& row) {
    if (row.status == kStatusComment || row.status == kStatusUnparsed) return true;
    reset_node_list(row.nodes);
    if (ConditionRecord* c = row.condition) {
      row.status = kStatusUndeterminedCondition;
      if (c->cell) reset_cell(*c->cell);
      reset_node_list(c->nodes);
    } else {
      row.status = kStatusUnsatisfied;
    }
    return true;
  });
}

bool DirectSolver::step_rule(RuleRow* row, bool single_pass) {
  written_ = nullptr;
  const std::atomic<int>& flag = break_flag ? *break_flag : kNoBreak;
  if (recording_) return advance_rule<Walk::kRecord>(row, single_pass, flag);
  if (break_pending) return advance_rule<Walk::kHook>(row, single_pass, flag);
  return advance_rule<Walk::kPlain>(row, single_pass, flag);
}

// The rule step: the rule rows' one loop over their node lists, for the
// public operation and the sweeps alike.
template <DirectSolver::Walk W>
[[gnu::always_inline]] inline bool DirectSolver::advance_rule(RuleRow* row, bool single_pass,
                                                              const std::atomic<int>& flag) {
  constexpr bool kRecording = W == Walk::kRecord;
  if (!takes_part(row)) return false;
  if (row->status == kStatusUndeterminedCondition) {
    ConditionRecord* c = row->condition;
    if (!c) return false;  // a row that lost its condition waits for the next reset
    const int r = list_passes<W>(c->nodes, single_pass, flag);
    if (r == kStatusUnsatisfied) return false;
    if (r > 0) {
      row->status = static_cast<std::int16_t>(r);
      if constexpr (kRecording) record_rule_status(*row);
      return true;
    }
    if constexpr (kRecording) record_condition(c->cell);
    if (!is_known(c->cell)) {
      // Progress was made but the condition is still open. A complete list
      // whose last node ended undetermined can never decide it during this
      // solve: the rule stays undetermined and reports no progress, so the
      // sweeps end.
      return r == kListProgress;
    }
    const double v = c->cell->value;
    if (v == 0.0) {
      row->status = kStatusIgnored;
      if constexpr (kRecording) record_rule_status(*row);
      return false;
    }
    if (v != 1.0) {
      row->status = kStatusInvalidBoolean;
      if constexpr (kRecording) record_rule_status(*row);
      return true;
    }
  }
  const int r = list_passes<W>(row->nodes, single_pass, flag);
  row->status = static_cast<std::int16_t>(r == kListProgress ? kStatusUnsatisfied : r);
  if constexpr (kRecording) record_rule_status(*row);
  return r == kListProgress || r >= kStatusSatisfied;
}

bool DirectSolver::list_has_status(const Node* first, int status) {
  for (const Node* n = first; n; n = n->next)
    if (n->status == status) return true;
  return false;
}

bool DirectSolver::report_rule_failure(RuleRow* row) {
  written_ = nullptr;
  if (!row || row->status <= kStatusSatisfied) return false;
  last_solver_error = row->status;
  if (row->status == kStatusSolutionAborted)
    reset_rules();
  else
    mark_cells(*row, row->status);
  return true;
}

void DirectSolver::mark_cells(RuleRow& row, int status) {
  written_ = nullptr;
  Node* list = row.nodes;
  if (row.condition && list_has_status(row.condition->nodes, status)) list = row.condition->nodes;
  for (Node* n = list; n; n = n->next) {
    mark_once(n->result, status);
    for (int i = 0; i < n->arg_count; ++i) mark_once(n->args[i], status);
  }
  for (Node* n = list; n; n = n->next) {
    unmark(n->result);
    for (int i = 0; i < n->arg_count; ++i) unmark(n->args[i]);
  }
}

// ---- Node level -------------------------------------------------------------
//
// The hot path: node list solving runs node steps, most nodes' solver is a
// generic one, and that applies a handler. The private inline forms below
// (step, unary_step, binary_step, apply) are that path, compiled into the
// node list loop so that the common case makes no call but the handler's;
// the public operations are the same code behind an ordinary call.

namespace {

// A fully known node can be checked only with a check or an evaluate handler.
bool can_check(const HandlerBlock* block) { return block && (block->check || block->evaluate); }

}  // namespace

[[gnu::always_inline]] inline bool DirectSolver::apply(Handler handler, Node& node,
                                                       ValueCell& target) {
  if (!handler) {
    ev_.reset();
    return false;
  }
  handler(ev_);
  if (ev_.error() == 0) {
    const double r = ev_.pop();
    if (ev_.error() == 0) {
      node.status = kStatusSatisfied;
      set_computed_value(target, r);
      return true;
    }
  }
  return settle_error(node, target);
}

bool DirectSolver::settle_error(Node& node, ValueCell& target) {
  const int code = ev_.error();
  node.status = static_cast<std::int16_t>(code);
  switch (code) {
    case kStatusUndeterminedDivide:
    case kStatusUndeterminedPower:
    case kStatusUndeterminedAngle:
      ev_.reset();
      node.status = kStatusSatisfied;
      return true;
    case kStatusUnderflow:
      ev_.reset();
      set_computed_value(target, 0.0);
      return true;
    case kStatusDomainError:
    case kStatusArgumentError: node.status = kStatusInvalidSymbolic; [[fallthrough]];
    default:
      ev_.reset();
      target.state = kError;
      return true;
  }
}

// apply() with the operands x (and y) pushed first. A plain handler on plain
// operands (solver/operator_handlers.h) is applied without the stack when
// nothing is pending and the pushes would fit: the stack and the error code
// then end as the handler and apply() would leave them.
[[gnu::always_inline]] inline bool DirectSolver::apply(Handler handler, Node& node,
                                                       ValueCell& target, double x) {
  double r;
  if (plain_unary(handler, x, r) && ev_.error() == 0 && ev_.depth() < Evaluator::kStackCapacity) {
    node.status = kStatusSatisfied;
    set_computed_value(target, r);
    return true;
  }
  ev_.push(x);
  return apply(handler, node, target);
}

[[gnu::always_inline]] inline bool DirectSolver::apply(Handler handler, Node& node,
                                                       ValueCell& target, double x, double y) {
  double r;
  if (plain_binary(handler, x, y, r) && ev_.error() == 0 &&
      ev_.depth() <= Evaluator::kStackCapacity - 2) {
    node.status = kStatusSatisfied;
    set_computed_value(target, r);
    return true;
  }
  ev_.push(x);
  ev_.push(y);
  return apply(handler, node, target);
}

namespace {

// Stands in for a record without handlers.
constexpr HandlerBlock kNoHandlers{};

}  // namespace

// The cells of a node are never null: the known tests read their states.
[[gnu::always_inline]] inline bool DirectSolver::unary_step(Node& node) {
  const HandlerBlock* block = node.op->handlers;
  const HandlerBlock& h = block ? *block : kNoHandlers;
  ValueCell& c = *node.result;
  ValueCell& a = *node.args[0];
  const bool ck = is_known_state(c.state), ak = is_known_state(a.state);
  if (!ck && !ak) return false;
  if (!ck) return apply(h.evaluate, node, c, a.value);
  if (!ak) return apply(h.inverse[0], node, a, c.value);
  if (!can_check(block)) return false;
  ev_.push(c.value);
  ev_.push(a.value);
  consistency_check(block, node);
  return true;
}

[[gnu::always_inline]] inline bool DirectSolver::binary_step(Node& node) {
  const HandlerBlock* block = node.op->handlers;
  const HandlerBlock& h = block ? *block : kNoHandlers;
  ValueCell& c = *node.result;
  ValueCell& a = *node.args[0];
  ValueCell& b = *node.args[1];
  const bool ck = is_known_state(c.state), ak = is_known_state(a.state),
             bk = is_known_state(b.state);
  if (!ck) {
    if (!ak || !bk) return false;
    return apply(h.evaluate, node, c, a.value, b.value);
  }
  if (ak && !bk) return apply(h.inverse[1], node, b, c.value, a.value);
  if (!ak && bk) return apply(h.inverse[0], node, a, c.value, b.value);
  if (!ak) return false;
  if (!can_check(block)) return false;
  ev_.push(c.value);
  ev_.push(a.value);
  ev_.push(b.value);
  consistency_check(block, node);
  return true;
}

// The poll before every node: the hook (when one is set), then the flag.
template <DirectSolver::Walk W>
[[gnu::always_inline]] inline bool DirectSolver::step(Node& node, const std::atomic<int>& flag) {
  if ((W == Walk::kHook && break_pending && break_pending()) ||
      flag.load(std::memory_order_relaxed) != 0) {
    node.status = kStatusSolutionAborted;
    return true;
  }
  if constexpr (W == Walk::kRecord) return dispatch_recording(node);
  return dispatch(node);
}

[[gnu::always_inline]] inline bool DirectSolver::dispatch(Node& node) {
  if (!node.op) return false;
  const NodeSolver solve = node.op->node_solver;
  if (solve == &binary_node_solver) return binary_step(node);
  if (solve == &unary_node_solver) return unary_step(node);
  if (!solve) return false;
  return solve(*this, node);
}

// The break flag and whether a hook is set are taken once per list: neither
// changes during a solve.
int DirectSolver::solve_list(Node* first, bool single_pass) {
  const std::atomic<int>& flag = break_flag ? *break_flag : kNoBreak;
  if (recording_) return solve_list<Walk::kRecord>(first, single_pass, flag);
  if (break_pending) return solve_list<Walk::kHook>(first, single_pass, flag);
  return solve_list<Walk::kPlain>(first, single_pass, flag);
}

template <DirectSolver::Walk W>
int DirectSolver::solve_list(Node* first, bool single_pass, const std::atomic<int>& flag) {
  return list_passes<W>(first, single_pass, flag);
}

template <DirectSolver::Walk W>
[[gnu::always_inline]] inline int DirectSolver::list_passes(Node* first, bool single_pass,
                                                            const std::atomic<int>& flag) {
  bool first_pass = true;
  for (;;) {
    bool all_solved = true;
    bool progress = false;
    for (Node* n = first; n; n = n->next) {
      if (n->status == kStatusSatisfied) continue;
      if (step<W>(*n, flag)) {
        progress = true;
        const std::int16_t status = n->status;
        if (status == kStatusPartial)
          all_solved = false;
        else if (status != kStatusSatisfied)
          return status;
      } else {
        all_solved = false;
      }
    }
    if (all_solved) return kStatusSatisfied;
    if (!progress) return first_pass ? kStatusUnsatisfied : kListProgress;
    if (single_pass) return kListProgress;
    first_pass = false;
  }
}

int DirectSolver::solve_node_list(Node* first) {
  written_ = nullptr;
  return solve_list(first, false);
}

int DirectSolver::solve_node_list_single_pass(Node* first) {
  written_ = nullptr;
  return solve_list(first, true);
}

// The sweeps of direct_solve(): the rules that take part are advanced in
// sheet order until a sweep makes no progress (or a rule fails: false). Once
// a sweep leaves no rule taking part, the next would only find that out and
// is not made: only a reset lets a rule take part again. The rows are walked
// here as for_each_rule_row() walks them; through it the sweeps cost more.
template <DirectSolver::Walk W>
bool DirectSolver::sweep() {
  const std::atomic<int>& flag = break_flag ? *break_flag : kNoBreak;
  for (;;) {
    bool progress = false;
    bool open = false;  // a rule still takes part
    if (pins_ > 0) {
      for (RuleRow* row : pinned_rows_)
        if (!sweep_step<W>(*row, flag, progress, open)) return false;
    } else if (model_) {
      const int rows = model_->rule_row_count();
      for (int i = 0; i < rows; ++i)
        if (RuleRow* row = model_->rule_row(i); row && !sweep_step<W>(*row, flag, progress, open))
          return false;
    }
    if (!progress || !open) return true;
  }
}

// One rule's turn in a sweep; false when it failed.
template <DirectSolver::Walk W>
[[gnu::always_inline]] inline bool DirectSolver::sweep_step(RuleRow& row,
                                                            const std::atomic<int>& flag,
                                                            bool& progress, bool& open) {
  if (!takes_part(&row)) return true;
  if (advance_rule<W>(&row, false, flag)) {
    if (report_rule_failure(&row)) {
      if constexpr (W == Walk::kRecord) record_failure(row);
      return false;
    }
    progress = true;
  }
  open |= takes_part(&row);
  return true;
}

bool DirectSolver::node_step(Node& node) {
  written_ = nullptr;
  if (break_requested()) {
    node.status = kStatusSolutionAborted;
    return true;
  }
  return dispatch(node);
}

bool DirectSolver::apply_handler(Handler handler, Node& node, ValueCell& target) {
  written_ = nullptr;
  return apply(handler, node, target);
}

bool DirectSolver::undetermined_test() {
  const int code = ev_.error();
  if (code == 0) return true;
  if (code == kStatusUndeterminedDivide || code == kStatusUndeterminedPower ||
      code == kStatusUndeterminedAngle) {
    ev_.reset();
    return true;
  }
  return false;
}

void DirectSolver::consistency_check(const HandlerBlock* block, Node& node) {
  written_ = nullptr;
  bool flag;
  if (block && block->check) {
    flag = block->check(ev_);
  } else if (!block || !block->evaluate) {
    ev_.reset();  // nothing to check with: the node stays as it is
    return;
  } else {
    block->evaluate(ev_);
    flag = ev_.error() != 0 ? undetermined_test() : ev_.approx_equal();
  }
  if (flag) {
    node.status = kStatusSatisfied;
  } else {
    node.status = kStatusInconsistent;
    ev_.reset();
  }
}

bool DirectSolver::compute_or_check(Handler handler, Node& node, ValueCell& target) {
  written_ = nullptr;
  if (!is_known(&target)) return apply(handler, node, target);
  if (!handler) {
    ev_.reset();
    return false;
  }
  handler(ev_);
  ev_.push(target.value);
  const bool flag = ev_.error() != 0 ? undetermined_test() : ev_.approx_equal();
  if (flag) {
    node.status = kStatusSatisfied;
  } else {
    node.status = kStatusInconsistent;
    ev_.reset();
  }
  return true;
}

// ---- Generic node solvers ---------------------------------------------------

bool DirectSolver::constant_node_solver(DirectSolver& s, Node& node) {
  s.written_ = nullptr;
  const HandlerBlock* h = node.op->handlers;
  return s.apply(h ? h->evaluate : nullptr, node, *node.result);
}

bool DirectSolver::unary_node_solver(DirectSolver& s, Node& node) {
  s.written_ = nullptr;
  return s.unary_step(node);
}

bool DirectSolver::binary_node_solver(DirectSolver& s, Node& node) {
  s.written_ = nullptr;
  return s.binary_step(node);
}

}  // namespace calvox
