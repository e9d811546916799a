#include "compiler/rule_row.h"

namespace calvox {

RuleRow::~RuleRow() { clear_compiled(); }

std::unique_ptr<RuleRow> RuleRow::create(Memory* memory) {
  auto row = std::make_unique<RuleRow>();
  if (!row->charge.take(memory, kRecordBytes)) return nullptr;
  return row;
}

void RuleRow::clear_compiled() {
  free_condition_record(condition);
  condition = nullptr;
  free_node_list(nodes);
  nodes = nullptr;
  residual = nullptr;
}

void RuleRow::install(Node* new_nodes, ConditionRecord* new_condition) {
  clear_compiled();
  nodes = new_nodes;
  condition = new_condition;
}

}  // namespace calvox
