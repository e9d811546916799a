// Recording and replaying the schedules of the Direct Solver (schedule.h).

#include "solver/schedule.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "solver/direct_solver.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

// The plain form of a two-operand handler, or kApply2.
ScheduleStep binary_step_of(Handler h) {
  if (h == &op_add) return ScheduleStep::kAdd;
  if (h == &op_subtract) return ScheduleStep::kSubtract;
  if (h == &op_reverse_subtract) return ScheduleStep::kReverseSubtract;
  if (h == &op_multiply) return ScheduleStep::kMultiply;
  if (h == &op_checked_divide) return ScheduleStep::kDivide;
  if (h == &op_power) return ScheduleStep::kSquare;
  return ScheduleStep::kApply2;
}

ScheduleStep unary_step_of(Handler h) {
  if (h == &op_negate) return ScheduleStep::kNegate;
  if (h == &op_identity) return ScheduleStep::kIdentity;
  return ScheduleStep::kApply1;
}

std::int16_t condition_class(const ValueCell* c) {
  if (!is_known(c)) return kConditionOpen;
  if (c->value == 0.0) return kConditionFalse;
  return c->value == 1.0 ? kConditionTrue : kConditionInvalid;
}

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

// ---- Finding ------------------------------------------------------------------

namespace {

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool DirectSolver::fits(const Schedule& s) const {
  return s.key == pattern_key_ && s.valid && s.tried != schedule_solves_ && s.walk == walking_ &&
         same(s.known, pattern_) && same(s.last_ops, last_ops_);
}

// A schedule that followed the last one used, when it fits; otherwise the
// most recently used that fits and was not tried in this solve.
Schedule* DirectSolver::find_schedule() {
  if (last_schedule_)
    for (Schedule* next : last_schedule_->next)
      if (next && fits(*next)) return next;
  Schedule* best = nullptr;
  for (Schedule& s : schedules_)
    if (fits(s) && (!best || s.last_used > best->last_used)) best = &s;
  return best;
}

void DirectSolver::follow(Schedule* s) {
  if (last_schedule_ && s && last_schedule_->next[0] != s) {
    last_schedule_->next[1] = last_schedule_->next[0];
    last_schedule_->next[0] = s;
  }
  last_schedule_ = s;
}

Schedule& DirectSolver::begin_recording(Schedule* over) {
  // One never used in this pin, a new one, one of no use, or the one used
  // longest ago.
  for (Schedule& free : schedules_)
    if (!over && !free.valid && free.last_used == 0) over = &free;
  if (!over && schedules_.size() < kSchedules) over = &schedules_.emplace_back();
  if (!over)
    over = &*std::min_element(schedules_.begin(), schedules_.end(),
                              [](const Schedule& a, const Schedule& b) {
                                return (a.valid ? a.last_used : -1) < (b.valid ? b.last_used : -1);
                              });
  Schedule& s = *over;
  for (Schedule& other : schedules_)
    for (Schedule*& next : other.next)
      if (next == &s) next = nullptr;
  if (last_schedule_ == &s) last_schedule_ = nullptr;
  s.clear();
  s.known = pattern_;
  s.walk = walking_;
  s.last_ops = last_ops_;
  s.key = pattern_key_;
  s.valid = true;
  s.last_used = ++schedule_clock_;
  recording_ = &s;
  return s;
}

void DirectSolver::end_recording() {
  Schedule& s = *recording_;
  recording_ = nullptr;
  if (!s.valid) return;
  ++recorded_solves;
  // What a replay may write: the nodes stepped and, of the cells the pinned
  // reset resets that are nodes' results, those written, each once (they
  // carry an offset meanwhile: one while they are candidates, two once taken).
  constexpr std::int16_t kInner = 1000;
  const auto shift = [](ValueCell* c, int by) {
    c->state = static_cast<std::int16_t>(c->state + by);
  };
  for (std::size_t i = pinned_outer_cells_; i < pinned_cells_.size(); ++i)
    shift(pinned_cells_[i], kInner);
  const auto take = [&](ValueCell* c) {
    if (!c || c->state < kInner || c->state >= 2 * kInner) return;
    shift(c, kInner);
    s.written_cells.push_back(c);
  };
  const Node* last = nullptr;
  s.rewrites = true;
  for (const ScheduleOp& op : s.ops) {
    if (op.step == ScheduleStep::kCall || op.step == ScheduleStep::kCondition ||
        (op.target && op.state != kComputed))
      s.rewrites = false;
    if (!op.node) continue;
    if (op.node != last) s.written_nodes.push_back(op.node);  // repeats are harmless
    last = op.node;
    if (op.step == ScheduleStep::kCall) {
      take(op.node->result);
      for (int i = 0; i < op.node->arg_count; ++i) take(op.node->args[i]);
    } else {
      take(op.target);
    }
  }
  for (std::size_t i = pinned_outer_cells_; i < pinned_cells_.size(); ++i) {
    ValueCell* c = pinned_cells_[i];
    shift(c, c->state >= 2 * kInner ? -2 * kInner : -kInner);
  }
  plan_deferred(s);
  mark_invariant(s);
}

void DirectSolver::mark_invariant(Schedule& s) {
  for (const ScheduleOp& op : s.ops)
    if (op.step == ScheduleStep::kFailure) {
      s.ops_variant = s.ops;
      s.needed_variant = s.needed;
      return;
    }
  // Meanwhile the nodes' result cells carry kInner, and the cells whose
  // values depend on inputs and constants alone kSteady.
  constexpr std::int16_t kSteady = 8000, kInner = 16000;
  const auto shift = [](ValueCell* c, int by) {
    c->state = static_cast<std::int16_t>(c->state + by);
  };
  const auto inner = [](const ValueCell* c) { return c->state >= kInner; };
  const auto steady = [](const ValueCell* c) {
    return !c || c->state == kConstant || c->state % kInner >= kSteady;
  };
  std::vector<ValueCell*>& marked = scratch_cells_;
  marked.clear();
  for (std::size_t i = pinned_outer_cells_; i < pinned_cells_.size(); ++i)
    shift(pinned_cells_[i], kInner);
  for (std::size_t i = 0; i < pinned_outer_cells_; ++i)
    if (ValueCell* c = pinned_cells_[i]; c->state == kInput) {
      shift(c, kSteady);
      marked.push_back(c);
      s.inputs.push_back(c);
    }
  const auto mark = [&](std::vector<ScheduleOp>& ops) {
    for (ScheduleOp& op : ops) {
      if (!op.node || !op.target || op.status != kStatusSatisfied ||
          op.state % kSteady != kComputed)
        continue;
      switch (op.step) {
        case ScheduleStep::kCheck1:
        case ScheduleStep::kCheck2:
        case ScheduleStep::kCall:
        case ScheduleStep::kRuleStatus:
        case ScheduleStep::kFailure:
        case ScheduleStep::kCondition: continue;
        default: break;
      }
      if (!steady(op.x) || !steady(op.y) || !steady(op.z)) continue;
      if (!steady(op.target)) {
        shift(op.target, kSteady);
        marked.push_back(op.target);
      }
      op.invariant = inner(op.target);
    }
  };
  mark(s.ops);
  for (ValueCell* c : marked) shift(c, -kSteady);
  marked.clear();
  // The same steps among those a trial evaluation does (the deferred ones
  // are left unknown, so they are done again).
  for (ScheduleOp& op : s.needed) {
    for (const ScheduleOp& all : s.ops)
      if (all.node == op.node && all.target == op.target && all.step == op.step) {
        op.invariant = all.invariant;
        break;
      }
  }
  for (std::size_t i = pinned_outer_cells_; i < pinned_cells_.size(); ++i)
    shift(pinned_cells_[i], -kInner);
  s.input_bits.resize(s.inputs.size());
  for (std::size_t i = 0; i < s.inputs.size(); ++i) s.input_bits[i] = bits_of(s.inputs[i]->value);
  for (const ScheduleOp& op : s.ops)
    if (!op.invariant) s.ops_variant.push_back(op);
  for (const ScheduleOp& op : s.needed)
    if (!op.invariant) s.needed_variant.push_back(op);
  // A source is steady when it is an input, a constant or the result of a
  // step on inputs and constants alone.
  for (std::size_t i = 0; i < s.sources.size(); ++i) {
    const double* p = s.sources[i];
    bool fixed = false;
    for (const ValueCell* c : s.inputs) fixed = fixed || &c->value == p;
    for (const ScheduleOp& op : s.ops)
      fixed = fixed || (op.invariant && &op.target->value == p) ||
              (op.x && op.x->state == kConstant && &op.x->value == p) ||
              (op.y && op.y->state == kConstant && &op.y->value == p);
    if (!fixed) s.variant_sources.push_back(static_cast<std::uint32_t>(i));
  }
}

// ---- Recording ----------------------------------------------------------------

ScheduleOp& DirectSolver::record(ScheduleStep step, Node* node) {
  ScheduleOp& op = recording_->ops.emplace_back();
  op.step = step;
  op.node = node;
  return op;
}

void DirectSolver::record_rule_status(RuleRow& row) {
  ScheduleOp& op = record(ScheduleStep::kRuleStatus, nullptr);
  op.row = &row;
  op.status = row.status;
}

void DirectSolver::record_failure(RuleRow& row) {
  // An abort is not recorded: the break key is polled, not replayed.
  if (row.status == kStatusSolutionAborted || last_solver_error == kStatusSolutionAborted) {
    record_nothing();
    return;
  }
  ScheduleOp& op = record(ScheduleStep::kFailure, nullptr);
  op.row = &row;
}

void DirectSolver::record_condition(ValueCell* cell) {
  ScheduleOp& op = record(ScheduleStep::kCondition, nullptr);
  op.x = cell;
  op.state = condition_class(cell);
}

// The node step with what it did recorded. For the generic node solvers and
// the rule equation, which cells are known decides which branch runs and
// whether there is progress, so only a step with progress is recorded, as
// that branch. Any other node solver is recorded call by call.
bool DirectSolver::dispatch_recording(Node& node) {
  Schedule& s = *recording_;
  ++s.node_steps;
  if (!node.op) return false;
  const NodeSolver solve = node.op->node_solver;
  if (!solve) return false;
  const HandlerBlock* block = node.op->handlers;
  const auto finish = [&](ScheduleOp& op, ValueCell* target) {
    op.status = node.status;
    op.target = target;
    if (target) op.state = target->state;
    if (ev_.error() != 0 || ev_.depth() != 0) s.valid = false;
    return true;
  };
  // A plain form is recorded only for the outcome it gives, a computed value.
  const auto recorded_step = [&](ScheduleStep plain, ScheduleStep general) {
    return node.status == kStatusSatisfied && plain != general ? plain : general;
  };

  if (solve == &binary_node_solver || solve == &unary_node_solver ||
      solve == &constant_node_solver) {
    const HandlerBlock none{};
    const HandlerBlock& h = block ? *block : none;
    ValueCell* c = node.result;
    if (solve == &constant_node_solver) {
      if (!solve(*this, node)) return false;
      ScheduleOp& op = record(ScheduleStep::kApply0, &node);
      op.handler = h.evaluate;
      return finish(op, c);
    }
    const bool ck = is_known(c), ak = is_known(node.args[0]);
    if (solve == &unary_node_solver) {
      ValueCell* a = node.args[0];
      if (!solve(*this, node)) return false;
      if (ck && ak) {
        ScheduleOp& op = record(ScheduleStep::kCheck1, &node);
        op.block = block;
        op.x = c;
        op.y = a;
        return finish(op, nullptr);
      }
      const Handler handler = ck ? h.inverse[0] : h.evaluate;
      ValueCell* target = ck ? a : c;
      const bool computed = target->state == kComputed;
      const ScheduleStep plain = !ck && h.library ? ScheduleStep::kLibrary : unary_step_of(handler);
      ScheduleOp& op = record(
          computed ? recorded_step(plain, ScheduleStep::kApply1) : ScheduleStep::kApply1, &node);
      op.handler = handler;
      if (op.step == ScheduleStep::kLibrary) op.library = h.library;
      op.x = ck ? c : a;
      return finish(op, target);
    }
    ValueCell* a = node.args[0];
    ValueCell* b = node.args[1];
    const bool bk = is_known(b);
    if (!solve(*this, node)) return false;
    if (ck && ak && bk) {
      ScheduleOp& op = record(ScheduleStep::kCheck2, &node);
      op.block = block;
      op.x = c;
      op.y = a;
      op.z = b;
      return finish(op, nullptr);
    }
    Handler handler;
    ValueCell *x, *y, *target;
    if (!ck) {
      handler = h.evaluate, x = a, y = b, target = c;
    } else if (ak) {
      handler = h.inverse[1], x = c, y = a, target = b;
    } else {
      handler = h.inverse[0], x = c, y = b, target = a;
    }
    const bool computed = target->state == kComputed;
    ScheduleOp& op = record(computed ? recorded_step(binary_step_of(handler), ScheduleStep::kApply2)
                                     : ScheduleStep::kApply2,
                            &node);
    op.handler = handler;
    op.x = x;
    op.y = y;
    return finish(op, target);
  }

  if (solve == &equation_node_solver) {
    ValueCell* a = node.args[0];
    ValueCell* b = node.args[1];
    const bool ak = is_known(a), bk = is_known(b);
    if (!solve(*this, node)) return false;
    if (ak != bk) {
      ScheduleOp& op = record(ScheduleStep::kCopy, &node);
      op.x = ak ? a : b;
      return finish(op, ak ? b : a);
    }
    // Both were known: compared, recorded as a call.
    ScheduleOp& op = record(ScheduleStep::kCall, &node);
    op.solver = solve;
    op.state = 1;
    op.states_at = static_cast<std::uint32_t>(s.states.size());
    s.states.push_back(node.result ? node.result->state : 0);
    for (int i = 0; i < node.arg_count; ++i) s.states.push_back(node.args[i]->state);
    return finish(op, nullptr);
  }

  // Any other node solver: called, and found to have written no cell but
  // the node's own; one that did makes every schedule of this pin useless.
  const std::size_t cells = pinned_cells_.size();
  states_before_.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) states_before_[i] = pinned_cells_[i]->state;
  const bool progress = solve(*this, node);
  for (std::size_t i = 0; i < cells; ++i) {
    const ValueCell* cell = pinned_cells_[i];
    if (cell->state == states_before_[i] || cell == node.result) continue;
    bool own = false;
    for (int k = 0; k < node.arg_count && !own; ++k) own = node.args[k] == cell;
    if (!own) {
      s.valid = false;
      unschedulable_ = true;
    }
  }
  ScheduleOp& op = record(ScheduleStep::kCall, &node);
  op.solver = solve;
  op.state = progress ? 1 : 0;
  op.states_at = static_cast<std::uint32_t>(s.states.size());
  s.states.push_back(node.result ? node.result->state : 0);
  for (int i = 0; i < node.arg_count; ++i)
    s.states.push_back(node.args[i] ? node.args[i]->state : 0);
  finish(op, nullptr);
  return progress;
}

// ---- Deferring ----------------------------------------------------------------

namespace {

// A step that gives a number of a size its operands' sizes bound, without
// an error, whenever those are numbers and the bound stays far from
// overflow.
bool deferrable(const ScheduleOp& op) {
  const auto literal = [](const ValueCell* c) {
    return c && c->state == kConstant && is_numeric(c->value);
  };
  switch (op.step) {
    case ScheduleStep::kAdd:
    case ScheduleStep::kSubtract:
    case ScheduleStep::kReverseSubtract:
    case ScheduleStep::kMultiply:
    case ScheduleStep::kNegate:
    case ScheduleStep::kIdentity:
    case ScheduleStep::kCopy: return true;
    case ScheduleStep::kDivide: return literal(op.y) && op.y->value != 0.0;
    case ScheduleStep::kSquare: return literal(op.y) && op.y->value == 2.0;
    case ScheduleStep::kApply1:
    case ScheduleStep::kLibrary: {
      const HandlerBlock* h = op.node->op ? op.node->op->handlers : nullptr;
      return h && h->range > 0.0 && op.handler == h->evaluate && op.node->arg_count == 1;
    }
    default: return false;
  }
}

}  // namespace

void DirectSolver::plan_deferred(Schedule& s) {
  if (s.walk) return;  // a walk's every step counts: what it finds inconsistent
  bool iterating = false;
  for (const RuleRow* row : pinned_reset_rows_) iterating = iterating || row->residual;
  if (!iterating) return;
  for (const ScheduleOp& op : s.ops)
    if (op.step == ScheduleStep::kFailure) return;
  // Backwards from the residuals: a step is needed when a needed step reads
  // its result, or when it tests, may fail or is not a plain step.
  // A needed cell carries this offset meanwhile; `needed` lists them.
  constexpr std::int16_t kNeeded = 4000;
  std::vector<ValueCell*>& needed = scratch_cells_;
  needed.clear();
  const auto need = [&needed](ValueCell* c) {
    if (!c || c->state >= kNeeded) return;
    c->state = static_cast<std::int16_t>(c->state + kNeeded);
    needed.push_back(c);
  };
  const auto is_needed = [](const ValueCell* c) { return c->state >= kNeeded; };
  for (const RuleRow* row : pinned_reset_rows_)
    if (const Node* n = row->residual) {
      need(n->result);
      if (n->arg_count > 0) need(n->args[n->arg_count - 1]);
    }
  std::vector<char>& defer = scratch_flags_;
  defer.assign(s.ops.size(), 0);
  for (std::size_t i = s.ops.size(); i-- > 0;) {
    const ScheduleOp& op = s.ops[i];
    if (op.node && op.target && !is_needed(op.target) && op.status == kStatusSatisfied &&
        op.state == kComputed && deferrable(op)) {
      defer[i] = 1;
      continue;
    }
    for (ValueCell* c : {op.x, op.y, op.z}) need(c);
    if (op.step == ScheduleStep::kCall) {
      need(op.node->result);
      for (int k = 0; k < op.node->arg_count; ++k) need(op.node->args[k]);
    }
  }
  for (ValueCell* c : needed) c->state = static_cast<std::int16_t>(c->state - kNeeded);
  // Where each deferred step's result is: the index of its step.
  const auto slot_of = [&s](const ValueCell* c) {
    for (std::size_t k = s.deferred.size(); k-- > 0;)
      if (s.deferred[k].target == c) return static_cast<int>(k);
    return -1;
  };
  for (std::size_t i = 0; i < s.ops.size(); ++i) {
    const ScheduleOp& op = s.ops[i];
    if (!defer[i]) {
      s.needed.push_back(op);
      continue;
    }
    DeferredBound b;
    switch (op.step) {
      case ScheduleStep::kAdd:
      case ScheduleStep::kSubtract:
      case ScheduleStep::kReverseSubtract: b.rule = BoundRule::kSum; break;
      case ScheduleStep::kMultiply: b.rule = BoundRule::kProduct; break;
      case ScheduleStep::kDivide: b.rule = BoundRule::kQuotient; break;
      case ScheduleStep::kSquare: b.rule = BoundRule::kSquare; break;
      case ScheduleStep::kApply1:
      case ScheduleStep::kLibrary:
        b.rule = BoundRule::kRange;
        b.range = op.node->op->handlers->range;
        break;
      default: b.rule = BoundRule::kSame; break;
    }
    b.x = slot_of(op.x);
    if (b.x < 0) b.x_value = &op.x->value;
    if (op.y && b.rule != BoundRule::kSquare) {
      b.y = slot_of(op.y);
      if (b.y < 0) b.y_value = &op.y->value;
    }
    s.deferred.push_back(op);
    s.bounds.push_back(b);
  }
  if (s.deferred.empty()) {
    s.needed.clear();
    return;
  }
  s.bound_values.resize(s.deferred.size());
  for (const DeferredBound& b : s.bounds) {
    if (b.x_value) s.sources.push_back(b.x_value);
    if (b.y_value && b.rule != BoundRule::kQuotient) s.sources.push_back(b.y_value);
  }
  s.source_limits.assign(s.sources.size(), 0.0);
  for (std::size_t i = 0; i < pinned_outer_cells_; ++i)
    if ((pattern_[i / 64] >> (i % 64)) & 1) {
      s.known_cells.push_back(pinned_cells_[i]);
      if (pinned_cells_[i]->state == kGuess) s.guess_cells.push_back(pinned_cells_[i]);
    }
}

// Every bound grows with the sizes of the cells' values (a quotient's divisor
// is a constant), so sizes within those a check passed with pass too.
bool DirectSolver::deferred_steps_safe(Schedule& s) {
  if (s.envelope) {
    bool inside = true;
    const std::size_t n = s.sources.size();
    const double* const* sources = s.sources.data();
    const double* limits = s.source_limits.data();
    for (std::size_t i = 0; i < n; ++i) inside &= std::fabs(*sources[i]) <= limits[i];
    if (inside) return true;
  }
  if (!bounds_hold(s, 0.0, 1.0)) return false;
  // Room for the next solves: sizes up to a million times these, if the
  // bounds hold for them too.
  constexpr double kRoom = 1e6;
  s.envelope = bounds_hold(s, 1.0, kRoom);
  if (s.envelope)
    for (std::size_t i = 0; i < s.sources.size(); ++i)
      s.source_limits[i] = std::max(std::fabs(*s.sources[i]), 1.0) * kRoom;
  return true;
}

// The bounds with each cell's size taken as max(|value|, floor) * scale.
bool DirectSolver::bounds_hold(Schedule& s, double floor, double scale) {
  // Far from overflow: sums and products of sizes below it stay finite. A
  // value that is not a number (a symbol, an infinity) fails the test too.
  constexpr double kLimit = 1e300;
  const auto size = [floor, scale](const double* v) {
    return std::max(std::fabs(*v), floor) * scale;
  };
  double* const bound = s.bound_values.data();
  double* out = bound;
  for (const DeferredBound& b : s.bounds) {
    const double x = b.x >= 0 ? bound[b.x] : size(b.x_value);
    double y = 0.0;
    if (b.y >= 0)
      y = bound[b.y];
    else if (b.y_value)
      y = b.rule == BoundRule::kQuotient ? std::fabs(*b.y_value) : size(b.y_value);
    double r = x;
    switch (b.rule) {
      case BoundRule::kSum: r = x + y; break;
      case BoundRule::kProduct: r = x * y; break;
      case BoundRule::kQuotient: r = x / y; break;
      case BoundRule::kSquare: r = x * x; break;
      case BoundRule::kRange: r = x <= kLimit ? b.range : x; break;
      case BoundRule::kSame: break;
    }
    if (!(r <= kLimit && y <= kLimit)) return false;
    *out++ = r;
  }
  return true;
}

// ---- Replaying ----------------------------------------------------------------

namespace {

// The plain form of value step S (an arithmetic step or kLibrary) on x and
// *y: false when it does not give a number as recorded (an operand or the
// result not a number, a divisor of 0, a power other than 2), for the step
// to be done the exact way or the replay given up.
template <ScheduleStep S>
[[gnu::always_inline]] inline bool plain_value(ScheduleOp& op, double x, const double* y,
                                               double& r) {
  if constexpr (S == ScheduleStep::kAdd) {
    r = x + *y;
  } else if constexpr (S == ScheduleStep::kSubtract) {
    r = x - *y;
  } else if constexpr (S == ScheduleStep::kReverseSubtract) {
    r = *y - x;
  } else if constexpr (S == ScheduleStep::kMultiply) {
    r = x * *y;
  } else if constexpr (S == ScheduleStep::kDivide) {
    if (*y == 0.0 || !is_numeric(*y)) return false;
    r = x / *y;
  } else if constexpr (S == ScheduleStep::kSquare) {
    if (*y != 2.0) return false;
    r = x * x;
  } else if constexpr (S == ScheduleStep::kNegate || S == ScheduleStep::kIdentity) {
    if (!is_numeric(x)) return false;
    r = S == ScheduleStep::kNegate ? -x : x;
  } else {
    static_assert(S == ScheduleStep::kLibrary);
    // The same operand gives the same result: the function reads nothing else.
    if (op.memo && bits_of(x) == op.memo_x) {
      r = op.memo_result;
      return true;
    }
    if (!is_numeric(x)) return false;
    r = op.library(x);
    if (!is_numeric(r)) return false;
    op.memo = true;
    op.memo_x = bits_of(x);
    op.memo_result = r;
    return true;
  }
  return is_numeric(r);
}

}  // namespace

// An operation whose plain form did not apply, or that has none: done as the
// node solver does it, and compared with the recorded outcome.
bool DirectSolver::replay_apply(ScheduleOp& op) {
  Node& node = *op.node;
  switch (op.step) {
    case ScheduleStep::kCheck1:
    case ScheduleStep::kCheck2:
      ev_.push(op.x->value);
      ev_.push(op.y->value);
      if (op.step == ScheduleStep::kCheck2) ev_.push(op.z->value);
      consistency_check(op.block, node);
      return node.status == op.status && ev_.error() == 0 && ev_.depth() == 0;
    case ScheduleStep::kApply0:
    case ScheduleStep::kApply1:
    case ScheduleStep::kApply2: {
      // The same operands give the same result: a handler reads nothing else.
      const std::uint64_t x = op.x ? bits_of(op.x->value) : 0;
      const std::uint64_t y = op.y ? bits_of(op.y->value) : 0;
      if (op.memo && x == op.memo_x && y == op.memo_y) {
        set_computed_value(*op.target, op.memo_result);
        node.status = kStatusSatisfied;
        return true;
      }
      if (op.x) ev_.push(op.x->value);
      if (op.y) ev_.push(op.y->value);
      // An undetermined outcome leaves the target as it finds it: unknown,
      // as the reset left it (which a replay after itself does not repeat).
      op.target->state = kUnknown;
      apply_handler(op.handler, node, *op.target);
      if (node.status != op.status || op.target->state != op.state) return false;
      if (op.state == kComputed && node.status == kStatusSatisfied) {
        op.memo = true;
        op.memo_x = x;
        op.memo_y = y;
        op.memo_result = op.target->value;
      }
      return true;
    }
    default:  // a plain form
      ev_.push(op.x->value);
      if (op.y) ev_.push(op.y->value);
      op.target->state = kUnknown;
      apply_handler(op.handler, node, *op.target);
      return node.status == op.status && op.target->state == op.state;
  }
}

DirectSolver::Replay DirectSolver::abort_replay() {
  last_solver_error = kStatusSolutionAborted;
  written_ = nullptr;
  reset_rules();
  return Replay::kReplayAborted;
}

DirectSolver::Replay DirectSolver::replay(Schedule& s) {
  s.last_used = ++schedule_clock_;
  // A break is noticed as the walk would notice it at its next node, with
  // the same outcome: every rule reset and the solve aborted.
  if (break_noticed(s)) return abort_replay();
  // Right after a replay of itself (no reset of the nodes since) and with
  // the same inputs, the steps that depend on inputs alone are still done.
  const bool again = written_ == &s;
  bool same_inputs = again;
  for (std::size_t i = 0; i < s.inputs.size(); ++i) {
    const std::uint64_t b = bits_of(s.inputs[i]->value);
    same_inputs = same_inputs && b == s.input_bits[i];
    s.input_bits[i] = b;
  }
  if (!s.deferred.empty() && trials_unseen) {
    bool numeric = true;  // a guess that is not a number would fail the iteration
    for (const ValueCell* c : s.known_cells)
      if (c->state == kGuess && !is_numeric(c->value)) numeric = false;
    if (numeric) {
      const Replay r = replay_ops(s, same_inputs ? s.needed_variant : s.needed);
      if (r != Replay::kReplayed) return r;
      if (deferred_steps_safe(s)) {
        // A reset left them so, unless the last replay of this schedule did
        // them and nothing was reset since.
        if (again && !s.deferred_left)
          for (ScheduleOp& op : s.deferred) {
            op.target->state = kUnknown;
            op.node->status = kStatusUnsatisfied;
          }
        s.deferred_left = true;
        trial_ = &s;
        ++deferred_solves;
        return Replay::kReplayed;
      }
      s.deferred_left = false;
      return replay_ops(s, s.deferred);
    }
  }
  s.deferred_left = false;
  return replay_ops(s, same_inputs ? s.ops_variant : s.ops);
}

DirectSolver::Replay DirectSolver::replay_ops(Schedule& s, std::vector<ScheduleOp>& ops) {
  const std::int16_t* states = s.states.data();
  for (ScheduleOp& op : ops) {
    double r;
    const double x = op.x ? op.x->value : 0.0;
    switch (op.step) {
      case ScheduleStep::kAdd:
        if (plain_value<ScheduleStep::kAdd>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kSubtract:
        if (plain_value<ScheduleStep::kSubtract>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kReverseSubtract:
        if (plain_value<ScheduleStep::kReverseSubtract>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kMultiply:
        if (plain_value<ScheduleStep::kMultiply>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kDivide:
        if (plain_value<ScheduleStep::kDivide>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kSquare:
        if (plain_value<ScheduleStep::kSquare>(op, x, &op.y->value, r)) goto computed;
        break;
      case ScheduleStep::kNegate:
        if (plain_value<ScheduleStep::kNegate>(op, x, nullptr, r)) goto computed;
        break;
      case ScheduleStep::kIdentity:
        if (plain_value<ScheduleStep::kIdentity>(op, x, nullptr, r)) goto computed;
        break;
      case ScheduleStep::kLibrary:
        if (plain_value<ScheduleStep::kLibrary>(op, x, nullptr, r)) goto computed;
        break;
      case ScheduleStep::kCopy: r = x; goto computed;
      case ScheduleStep::kRuleStatus: op.row->status = op.status; continue;
      case ScheduleStep::kFailure:
        if (probing_ && op.row->status > kStatusSatisfied &&
            op.row->status != kStatusSolutionAborted) {
          // As report_rule_failure() but for the marks, left to finish_probe().
          last_solver_error = op.row->status;
          probe_failure_ = op.row;
          return Replay::kReplayFailed;
        }
        report_rule_failure(op.row);
        return Replay::kReplayFailed;
      case ScheduleStep::kConvert:
        if (!converter_ || converter_->convert(*op.row, op.status) != op.state)
          return Replay::kReplayDiffers;
        walk_cells_ += op.state;
        continue;
      case ScheduleStep::kCondition:
        if (condition_class(op.x) != op.state) return Replay::kReplayDiffers;
        continue;
      case ScheduleStep::kCall: {
        Node& node = *op.node;
        const bool progress = op.solver(*this, node);
        if (progress != (op.state != 0) || node.status != op.status || ev_.error() != 0 ||
            ev_.depth() != 0)
          return Replay::kReplayDiffers;
        const std::int16_t* want = states + op.states_at;
        if ((node.result ? node.result->state : 0) != want[0]) return Replay::kReplayDiffers;
        for (int i = 0; i < node.arg_count; ++i)
          if ((node.args[i] ? node.args[i]->state : 0) != want[i + 1])
            return Replay::kReplayDiffers;
        continue;
      }
      case ScheduleStep::kApply0:
      case ScheduleStep::kApply1:
      case ScheduleStep::kApply2:
      case ScheduleStep::kCheck1:
      case ScheduleStep::kCheck2: break;
    }
    if (!replay_apply(op)) return Replay::kReplayDiffers;
    continue;
  computed:
    set_computed_value(*op.target, r);
    op.node->status = kStatusSatisfied;
  }
  // The walk polls the break flag at every node: a break raised meanwhile is
  // noticed here, with the same outcome.
  if (break_noticed(s)) return abort_replay();
  return Replay::kReplayed;
}

// ---- Trial evaluations --------------------------------------------------------

bool DirectSolver::trial_solve() {
  Schedule* s = trial_;
  // written_ names it while no other operation of this class ran since.
  if (!s || written_ != s || !s->deferred_left || !s->valid || pins_ == 0 || !use_schedules ||
      !trials_unseen || unschedulable_ || break_pending)
    return direct_solve();
  if (break_flag && break_flag->load(std::memory_order_relaxed) != 0) return direct_solve();
  // What the caller changed: the guesses' values (a guess that is not a
  // number fails the iteration as the walk fails it).
  for (const ValueCell* c : s->guess_cells)
    if (c->state != kGuess || !is_numeric(c->value)) return direct_solve();
  ev_.reset();
  ++pin_solves_;
  ++schedule_solves_;
  s->tried = schedule_solves_;
  s->last_used = ++schedule_clock_;
  for (std::size_t i = 0; i < pinned_loose_cells_.size(); ++i)
    copy_cell(*pinned_loose_cells_[i], loose_before_[i]);
  if (!s->repeat_built) build_repeat(*s);
  const Replay r = s->repeatable ? repeat_ops(*s) : replay_ops(*s, s->needed_variant);
  // The last check passed with every source inside the envelope, and only
  // the variant ones can have moved since.
  bool inside = s->envelope;
  for (const std::uint32_t i : s->variant_sources)
    inside &= std::fabs(*s->sources[i]) <= s->source_limits[i];
  if (r == Replay::kReplayed && (inside || deferred_steps_safe(*s))) {
    ++replayed_solves;
    ++deferred_solves;
    ++repeated_solves;
    if (iteration_number < 0 && redraw) redraw();
    return true;
  }
  if (r == Replay::kReplayAborted) {
    if (iteration_number < 0 && redraw) redraw();
    return false;
  }
  // From the start, as direct_solve() would have gone: what the replay
  // wrote is reset, the loose cells put back.
  for (std::size_t i = 0; i < pinned_loose_cells_.size(); ++i)
    copy_cell(loose_before_[i], *pinned_loose_cells_[i]);
  written_ = nullptr;
  trial_ = nullptr;
  --pin_solves_;
  ++repeats_given_up;
  return direct_solve();
}

void DirectSolver::build_repeat(Schedule& s) {
  s.repeat_built = true;
  s.repeat.clear();
  for (ScheduleOp& op : s.needed_variant) {
    if (op.step == ScheduleStep::kRuleStatus) continue;  // the status it set is still there
    RepeatStep r;
    r.step = op.step;
    r.op = &op;
    r.target = op.target;
    switch (op.step) {
      case ScheduleStep::kAdd:
      case ScheduleStep::kSubtract:
      case ScheduleStep::kReverseSubtract:
      case ScheduleStep::kMultiply:
      case ScheduleStep::kDivide:
      case ScheduleStep::kSquare:
      case ScheduleStep::kNegate:
      case ScheduleStep::kIdentity:
      case ScheduleStep::kLibrary:
      case ScheduleStep::kCopy:
        r.x = &op.x->value;
        r.y = op.y ? &op.y->value : nullptr;
        r.out = &op.target->value;
        break;
      default:  // a step that tests or may set more than a value: replayed whole
        s.repeat.clear();
        s.repeatable = false;
        return;
    }
    s.repeat.push_back(r);
  }
  s.repeatable = true;
}

DirectSolver::Replay DirectSolver::repeat_ops(Schedule& s) {
  for (const RepeatStep& step : s.repeat) {
    const double x = step.x ? *step.x : 0.0;
    double r = x;
    bool ok = false;
    switch (step.step) {
      // The caller makes residual cells unknown: a copy's target may be one,
      // as any step's.
      case ScheduleStep::kCopy: ok = true; break;
      case ScheduleStep::kAdd: ok = plain_value<ScheduleStep::kAdd>(*step.op, x, step.y, r); break;
      case ScheduleStep::kSubtract:
        ok = plain_value<ScheduleStep::kSubtract>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kReverseSubtract:
        ok = plain_value<ScheduleStep::kReverseSubtract>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kMultiply:
        ok = plain_value<ScheduleStep::kMultiply>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kDivide:
        ok = plain_value<ScheduleStep::kDivide>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kSquare:
        ok = plain_value<ScheduleStep::kSquare>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kNegate:
        ok = plain_value<ScheduleStep::kNegate>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kIdentity:
        ok = plain_value<ScheduleStep::kIdentity>(*step.op, x, step.y, r);
        break;
      case ScheduleStep::kLibrary:
        ok = plain_value<ScheduleStep::kLibrary>(*step.op, x, step.y, r);
        break;
      default: break;  // not in a repeatable list
    }
    if (!ok) return Replay::kReplayDiffers;
    step.target->state = kComputed;
    *step.out = r;
  }
  if (break_noticed(s)) return abort_replay();
  return Replay::kReplayed;
}

}  // namespace calvox
