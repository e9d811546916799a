#include "compiler/node.h"

#include <memory>

namespace calvox {

ValueCell* new_cell(Memory* memory) {
  auto c = std::make_unique<CompilerCell>();
  if (!c->charge.take(memory, kCellRecordBytes)) return nullptr;
  return &c.release()->cell;
}

ValueCell* new_constant_cell(Memory* memory, double value) {
  ValueCell* c = new_cell(memory);
  if (c) *c = make_constant_cell(value);
  return c;
}

void free_cell(ValueCell* cell) {
  // Cells made by new_cell are the first member of a CompilerCell.
  delete reinterpret_cast<CompilerCell*>(cell);
}

Node* new_node(Memory* memory, const OperatorRecord& op, int arg_count) {
  if (arg_count < 0) arg_count = 0;
  auto node = std::make_unique<Node>();
  if (!node->charge.take(memory, Node::kRecordBytes + Node::kArgumentBytes * arg_count))
    return nullptr;
  ValueCell* result = new_cell(memory);
  if (!result) return nullptr;
  node->op = &op;
  node->arg_count = static_cast<std::int16_t>(arg_count);
  node->args = new ValueCell*[arg_count > 0 ? arg_count : 1]();
  node->result = result;
  result->owner = node.get();
  return node.release();
}

void free_node(Node* node) {
  if (!node) return;
  delete[] node->args;
  delete node;
}

void free_node_list(Node* first) {
  Node* node = first;
  while (node) {
    Node* next = node->next;
    const bool last = next == nullptr;
    // A node's result is an argument of a later node, which frees it; the
    // last node's result is nobody's argument.
    if (node->result) {
      if (last)
        free_cell(node->result);
      else
        node->result->owner = nullptr;
    }
    // The extra cell travels on with the result (it is an argument of the
    // consumer too), except at the root.
    const bool extra_passed = node->op && node->op->extra == ExtraCell::kPassedOn;
    for (int i = 0; i < node->arg_count; ++i) {
      ValueCell* c = node->args[i];
      if (!c || c->owner) continue;
      if (extra_passed && !last && i == node->arg_count - 1) continue;
      free_cell(c);
    }
    free_node(node);
    node = next;
  }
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

ConditionRecord* new_condition_record(Memory* memory) {
  auto c = std::make_unique<ConditionRecord>();
  if (!c->charge.take(memory, ConditionRecord::kRecordBytes)) return nullptr;
  return c.release();
}

void free_condition_record(ConditionRecord* condition) {
  if (!condition) return;
  free_node_list(condition->nodes);
  delete condition;
}

}  // namespace calvox
