#include "solver/direct_solver.h"

#include "eval/status.h"

namespace calvox {

namespace {

// The state a cell of a failing rule takes; `s` is the rule's status code.
std::int16_t marked_state(std::int16_t state, int s) {
  switch (state) {
    case kConstant:
    case kGuess:
    case kComputedOverdefined:
    case kInputOverdefined:
      return state;
    case kInput:
      return s < kStatusInconsistent ? kInput : kInputOverdefined;
    case kComputed:
      return s < kStatusInconsistent ? kComputedError : kComputedOverdefined;
    default:
      return kError;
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

bool DirectSolver::direct_solve() {
  ev_.reset();
  reset_rules();
  const int rows = model_ ? model_->rule_row_count() : 0;
  bool progress = true;
  while (progress) {
    progress = false;
    for (int i = 0; i < rows; ++i) {
      RuleRow* row = model_->rule_row(i);
      if (!row || !rule_step(row)) continue;
      if (report_rule_failure(row)) {
        if (iteration_number < 0 && redraw) redraw();
        return false;
      }
      progress = true;
    }
  }
  if (iteration_number < 0 && redraw) redraw();
  return true;
}

void DirectSolver::reset_node_list(Node* first) {
  for (Node* n = first; n; n = n->next) {
    for (int i = 0; i < n->arg_count; ++i)
      if (n->args[i]) reset_cell(*n->args[i]);
    n->status = kStatusUnsatisfied;
  }
}

void DirectSolver::reset_rules() {
  if (!model_) return;
  const int rows = model_->rule_row_count();
  for (int i = 0; i < rows; ++i) {
    RuleRow* row = model_->rule_row(i);
    if (!row || row->status == kStatusComment || row->status == kStatusUnparsed) continue;
    reset_node_list(row->nodes);
    if (ConditionRecord* c = row->condition) {
      row->status = kStatusUndeterminedCondition;
      if (c->cell) reset_cell(*c->cell);
      reset_node_list(c->nodes);
    } else {
      row->status = kStatusUnsatisfied;
    }
  }
}

bool DirectSolver::step_rule(RuleRow* row, bool single_pass) {
  // Only unsatisfied and undetermined rules take part.
  if (!row || row->status > kStatusPartial) return false;
  if (row->status == kStatusUndeterminedCondition) {
    ConditionRecord* c = row->condition;
    if (!c) return false;  // a row that lost its condition waits for the next reset
    const int r = solve_list(c->nodes, single_pass);
    if (r == kStatusUnsatisfied) return false;
    if (r > 0) {
      row->status = static_cast<std::int16_t>(r);
      return true;
    }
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
      return false;
    }
    if (v != 1.0) {
      row->status = kStatusInvalidBoolean;
      return true;
    }
  }
  const int r = solve_list(row->nodes, single_pass);
  row->status = static_cast<std::int16_t>(r);
  if (r == kListProgress) {
    row->status = kStatusUnsatisfied;
    return true;
  }
  return row->status >= kStatusSatisfied;
}

bool DirectSolver::list_has_status(const Node* first, int status) {
  for (const Node* n = first; n; n = n->next)
    if (n->status == status) return true;
  return false;
}

bool DirectSolver::report_rule_failure(RuleRow* row) {
  if (!row || row->status <= kStatusSatisfied) return false;
  last_solver_error = row->status;
  if (row->status == kStatusSolutionAborted)
    reset_rules();
  else
    mark_cells(*row, row->status);
  return true;
}

void DirectSolver::mark_cells(RuleRow& row, int status) {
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

int DirectSolver::solve_list(Node* first, bool single_pass) {
  bool first_pass = true;
  for (;;) {
    bool all_solved = true;
    bool progress = false;
    for (Node* n = first; n; n = n->next) {
      if (n->status == kStatusSatisfied) continue;
      if (node_step(*n)) {
        progress = true;
        if (n->status == kStatusPartial)
          all_solved = false;
        else if (n->status != kStatusSatisfied)
          return n->status;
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

int DirectSolver::solve_node_list(Node* first) { return solve_list(first, false); }

int DirectSolver::solve_node_list_single_pass(Node* first) { return solve_list(first, true); }

bool DirectSolver::node_step(Node& node) {
  if (break_pending && break_pending()) {
    node.status = kStatusSolutionAborted;
    return true;
  }
  if (!node.op || !node.op->node_solver) return false;
  return node.op->node_solver(*this, node);
}

bool DirectSolver::apply_handler(Handler handler, Node& node, ValueCell& target) {
  if (!handler) {
    ev_.reset();
    return false;
  }
  handler(ev_);
  double r = 0.0;
  if (ev_.error() == 0) r = ev_.pop();
  const int code = ev_.error();
  node.status = static_cast<std::int16_t>(code);
  switch (code) {
    case 0:
      set_computed_value(target, r);
      return true;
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
    case kStatusArgumentError:
      node.status = kStatusInvalidSymbolic;
      [[fallthrough]];
    default:
      ev_.reset();
      target.state = kError;
      return true;
  }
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
  if (!is_known(&target)) return apply_handler(handler, node, target);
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

namespace {

// A fully known node can be checked only with a check or an evaluate handler.
bool can_check(const HandlerBlock* block) { return block && (block->check || block->evaluate); }

}  // namespace

bool DirectSolver::constant_node_solver(DirectSolver& s, Node& node) {
  const HandlerBlock* h = node.op->handlers;
  return s.apply_handler(h ? h->evaluate : nullptr, node, *node.result);
}

bool DirectSolver::unary_node_solver(DirectSolver& s, Node& node) {
  const HandlerBlock* h = node.op->handlers;
  ValueCell& c = *node.result;
  ValueCell& a = *node.args[0];
  Evaluator& ev = s.ev_;
  const bool ck = is_known(&c), ak = is_known(&a);
  if (!ck && !ak) return false;
  if (!ck) {
    ev.push(a.value);
    return s.apply_handler(h ? h->evaluate : nullptr, node, c);
  }
  if (!ak) {
    ev.push(c.value);
    return s.apply_handler(h ? h->inverse[0] : nullptr, node, a);
  }
  if (!can_check(h)) return false;
  ev.push(c.value);
  ev.push(a.value);
  s.consistency_check(h, node);
  return true;
}

bool DirectSolver::binary_node_solver(DirectSolver& s, Node& node) {
  const HandlerBlock* h = node.op->handlers;
  ValueCell& c = *node.result;
  ValueCell& a = *node.args[0];
  ValueCell& b = *node.args[1];
  Evaluator& ev = s.ev_;
  const bool ck = is_known(&c), ak = is_known(&a), bk = is_known(&b);
  if (!ck) {
    if (!ak || !bk) return false;
    ev.push(a.value);
    ev.push(b.value);
    return s.apply_handler(h ? h->evaluate : nullptr, node, c);
  }
  if (ak && !bk) {
    ev.push(c.value);
    ev.push(a.value);
    return s.apply_handler(h ? h->inverse[1] : nullptr, node, b);
  }
  if (!ak && bk) {
    ev.push(c.value);
    ev.push(b.value);
    return s.apply_handler(h ? h->inverse[0] : nullptr, node, a);
  }
  if (!ak) return false;
  if (!can_check(h)) return false;
  ev.push(c.value);
  ev.push(a.value);
  ev.push(b.value);
  s.consistency_check(h, node);
  return true;
}

}  // namespace calvox
