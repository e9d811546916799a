/*
 * Creates rule rows charged against a memory budget and swaps their compiled rule, which the row
 * owns while nodes and condition only point into it.
 */
#include "compiler/rule_row.h"

#include <utility>

namespace calvox {

std::unique_ptr<RuleRow> RuleRow::create(Memory* memory) {
  auto row = std::make_unique<RuleRow>();
  if (!row->charge.take(memory, kRecordBytes)) return nullptr;
  return row;
}

void RuleRow::clear_compiled() { install(nullptr); }

void RuleRow::install(std::unique_ptr<CompiledRule> rule) {
  // Read before the move below empties rule.
  nodes = rule ? rule->nodes : nullptr;
  condition = rule ? rule->condition : nullptr;
  residual = nullptr;
  compiled_ = std::move(rule);
}

}  // namespace calvox
