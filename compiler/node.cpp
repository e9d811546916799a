/*
 * Makes the parts of a compiled rule in two steps: the accounted size is charged first, and only
 * then is the object carved from the arena. A refused charge therefore gives null with nothing
 * made. The running total of charges lets the destructor return everything in one call.
 */
#include "compiler/node.h"

#include <algorithm>
#include <memory>

namespace calvox {

CompiledRule::~CompiledRule() { give_back(charged_); }

bool CompiledRule::charge(std::size_t bytes) {
  if (!memory_) return true;  // an uncharged rule
  if (!memory_->reserve(bytes)) return false;
  charged_ += bytes;
  return true;
}

void CompiledRule::give_back(std::size_t bytes) {
  if (!memory_) return;
  memory_->release(bytes);
  charged_ -= bytes;
}

ValueCell* CompiledRule::new_cell() {
  if (!charge(kCellRecordBytes)) return nullptr;
  return allocator_.new_object<ValueCell>();
}

ValueCell* CompiledRule::new_constant_cell(double value) {
  ValueCell* c = new_cell();
  if (c) *c = make_constant_cell(value);
  return c;
}

Node* CompiledRule::new_node(const OperatorRecord& op, int arg_count) {
  if (arg_count < 0) arg_count = 0;
  const std::size_t slots = static_cast<std::size_t>(arg_count);
  const std::size_t bytes = Node::kRecordBytes + Node::kArgumentBytes * slots;
  if (!charge(bytes)) return nullptr;
  ValueCell* result = new_cell();
  if (!result) {
    // The node's own bytes were already charged, so they go back when its result cell does not
    // fit; otherwise a failed call would leave them counted until the rule ends.
    give_back(bytes);
    return nullptr;
  }
  // At least one slot, so `args` is never null.
  const std::size_t length = std::max<std::size_t>(slots, 1);
  // The spare slot of a node without arguments is not part of the charge.
  ValueCell** args = allocator_.allocate_object<ValueCell*>(length);
  std::uninitialized_fill_n(args, length, nullptr);
  Node* node = allocator_.new_object<Node>();
  node->op = &op;
  node->arg_count = static_cast<std::int16_t>(arg_count);
  node->args = args;
  node->result = result;
  result->owner = node;
  return node;
}

ConditionRecord* CompiledRule::new_condition() {
  // A second call returns the same record and charges nothing more.
  if (condition) return condition;
  if (!charge(ConditionRecord::kRecordBytes)) return nullptr;
  condition = allocator_.new_object<ConditionRecord>();
  return condition;
}

Node* last_node(Node* first) {
  Node* n = first;
  while (n && n->next) n = n->next;
  return n;
}

int node_count(const Node* first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}

}  // namespace calvox
