#pragma once
// For tests that solve a model with schedules and without (solver/schedule.h)
// and compare the outcomes: every cell, node status and rule status of two
// models built alike must agree to the bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "compiler/model.h"
#include "compiler/node.h"
#include "eval/cell.h"

namespace calvox::testing {

// The value of a cell that is not known means nothing: a solve that left
// work for the final solve may leave an older one there.
inline void expect_same_cell(const ValueCell* a, const ValueCell* b, const std::string& what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (!a) return;
  EXPECT_EQ(a->state, b->state) << what;
  if (is_known_state(a->state)) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a->value), std::bit_cast<std::uint64_t>(b->value))
        << what << ": " << a->value << " against " << b->value;
  }
}

inline void expect_same_list(const Node* a, const Node* b, const std::string& what) {
  for (int i = 0; a || b; ++i, a = a->next, b = b->next) {
    ASSERT_TRUE(a && b) << what;
    const std::string node = what + " node " + std::to_string(i);
    EXPECT_EQ(a->status, b->status) << node;
    ASSERT_EQ(a->op == nullptr, b->op == nullptr) << node;
    if (a->op) {
      EXPECT_EQ(a->op->name, b->op->name) << node;
    }
    expect_same_cell(a->result, b->result, node + " result");
    ASSERT_EQ(a->arg_count, b->arg_count) << node;
    for (int k = 0; k < a->arg_count; ++k)
      expect_same_cell(a->args[k], b->args[k], node + " argument " + std::to_string(k));
  }
}

// The rule rows of two models: statuses, nodes and every cell of the nodes.
inline void expect_same_rules(const Model& a, const Model& b, const std::string& what) {
  ASSERT_EQ(a.rule_row_count(), b.rule_row_count()) << what;
  for (int i = 0; i < a.rule_row_count(); ++i) {
    const RuleRow* ra = a.rule_row(i);
    const RuleRow* rb = b.rule_row(i);
    const std::string rule = what + " rule " + std::to_string(i);
    ASSERT_EQ(ra == nullptr, rb == nullptr) << rule;
    if (!ra) continue;
    EXPECT_EQ(ra->status, rb->status) << rule;
    expect_same_list(ra->nodes, rb->nodes, rule);
    ASSERT_EQ(ra->condition == nullptr, rb->condition == nullptr) << rule;
    if (ra->condition) {
      expect_same_cell(ra->condition->cell, rb->condition->cell, rule + " condition");
      expect_same_list(ra->condition->nodes, rb->condition->nodes, rule + " condition");
    }
  }
}

}  // namespace calvox::testing
