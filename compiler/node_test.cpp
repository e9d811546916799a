/*
 * Checks the memory accounting and list layout of compiled rules, first on nodes built by hand,
 * then on rule texts run through the compiler. The accounting tests hold the rule or row in an
 * inner scope, because its charges come back only when it ends, and read the memory's count after
 * that scope closes. The last test looks only at how the nodes of a compiled rule share cells;
 * nothing here solves a rule.
 */
#include "compiler/node.h"

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "compiler/test_support.h"

namespace calvox {
namespace {

using compiler_test::TestCompiler;

TEST(NodeList, FreeingReleasesEachOwnedCellOnceAndKeepsVariables) {
  // x = y + 1 built by hand: "+" (y, 1 -> r), "=" (x, r).
  Memory mem;
  OperatorTable ops;
  ValueCell elsewhere;
  ValueCell x{kInput, 4.0, &elsewhere}, y{kComputed, 3.0, &elsewhere};  // owned elsewhere
  {
    CompiledRule rule(&mem);
    Node* plus = rule.new_node(*ops.ops().add, 2);
    Node* eq = rule.new_node(*ops.ops().equation, 2);
    ASSERT_TRUE(plus && eq);
    plus->args[0] = &y;
    plus->args[1] = rule.new_constant_cell(1.0);
    eq->args[0] = &x;
    eq->args[1] = plus->result;
    // new_node leaves nodes unlinked, so the list order is set here: "+" must come before the "="
    // that reads its result.
    plus->next = eq;
    rule.nodes = plus;
    // Two nodes of 12 + 2 * 2 = 16 bytes, and three cells: the two results and the constant 1. x
    // and y were made outside the rule and add nothing.
    const std::size_t taken =
        2 * (Node::kRecordBytes + 2 * Node::kArgumentBytes) + 3 * kCellRecordBytes;
    EXPECT_EQ(mem.used(), taken);
    EXPECT_EQ(rule.charged(), taken);
    EXPECT_EQ(plus->status, kStatusUnsatisfied);
    EXPECT_EQ(plus->result->owner, CellOwner(plus));
    EXPECT_EQ(plus->args[1]->owner, CellOwner());
    EXPECT_EQ(plus->args[1]->state, kConstant);
  }
  EXPECT_EQ(mem.used(), 0u);
  EXPECT_EQ(x.state, kInput);
  EXPECT_EQ(y.value, 3.0);

  { CompiledRule empty(&mem); }  // an empty rule: nothing to give back
  EXPECT_EQ(mem.used(), 0u);
}

TEST(NodeList, WhatDoesNotFitIsNotMadeAndNotCharged) {
  OperatorTable ops;
  const std::size_t node = Node::kRecordBytes + 2 * Node::kArgumentBytes;
  // Room for the node but not for its result cell: neither is kept.
  Memory mem(node + kCellRecordBytes - 1);
  {
    CompiledRule rule(&mem);
    EXPECT_EQ(rule.new_node(*ops.ops().add, 2), nullptr);
    // The node's 16 bytes fit, its result cell misses by one byte, and the count must still end at
    // zero.
    EXPECT_EQ(mem.used(), 0u);
    ASSERT_NE(rule.new_cell(), nullptr);  // what does fit is still made
    EXPECT_NE(rule.new_condition(), nullptr);
    EXPECT_EQ(rule.new_condition(), rule.condition);  // one record per rule, charged once
    EXPECT_EQ(mem.used(), kCellRecordBytes + ConditionRecord::kRecordBytes);
    // The cell and the 4-byte condition leave 16 - 1 - 4 = 11 bytes, too few for another cell.
    EXPECT_EQ(rule.new_constant_cell(2.0), nullptr);
    EXPECT_EQ(rule.charged(), mem.used());
  }
  EXPECT_EQ(mem.used(), 0u);

  // Without a Memory nothing is charged.
  CompiledRule uncharged(nullptr);
  // The slot count comes from the caller, not from the record, so even "+" can be made with none;
  // its args pointer is still not null.
  const Node* constant = uncharged.new_node(*ops.ops().add, 0);
  ASSERT_NE(constant, nullptr);
  EXPECT_NE(constant->args, nullptr);
  EXPECT_EQ(uncharged.charged(), 0u);
}

TEST(NodeList, CompiledRulesGiveBackAllTheyTook) {
  const char* rules[] = {
      "x = y + 1",
      "x = 2*y + 1 - -z",
      "IF a > 0 THEN b = SIN(a) ^ 2",
      "(q, r) = DIVIDE(17, 5)",
      "(a, b) = (c, d) * (1, 2) / -(e, f)",
      "(a, b) = POWER((c, d), 3) + RCIS(2, t)",
      "x = ((a, b) = (1, 2)) + ((a, b) <> (c, d))",
      "IF (a, b) = (1, 2) THEN (c, d) = DIVIDE(a, b)",
      "x = MAX(a, 'sym, PI())",
  };
  for (const char* text : rules) {
    TestCompiler tc;
    {
      // Names and variables outlive the row, so they must exist before the base is read, or they
      // would look like a leak.
      RuleRow warm;  // makes the variables and names
      ASSERT_EQ(tc.compiler().compile_rule(text, warm), 0) << text;
    }
    const std::size_t base = tc.memory.used();
    {
      auto row = RuleRow::create(&tc.memory);
      ASSERT_EQ(tc.compiler().compile_rule(text, *row), 0) << text;
      ASSERT_EQ(tc.compiler().compile_rule(text, *row), 0) << text;  // replaces the first
      EXPECT_GT(tc.memory.used(), base);
    }
    EXPECT_EQ(tc.memory.used(), base) << text;
  }
}

TEST(NodeList, ExtraCellsTravelWithTheResult) {
  TestCompiler tc;
  RuleRow row;
  ASSERT_EQ(tc.compiler().compile_rule("(q, r) = DIVIDE(17, 5)", row), 0);
  Node* divide = row.nodes;
  Node* eq = divide->next;
  // The arguments are 17, 5 and the remainder cell.
  ASSERT_EQ(divide->arg_count, 3);
  // Two parts for each side, 2 * 2, and the equation's own extra cell.
  ASSERT_EQ(eq->arg_count, 5);
  EXPECT_EQ(eq->op, tc.ops().c_equation);
  EXPECT_EQ(divide->extra_cell(), eq->args[3]);  // the remainder is the right side's imaginary part
  EXPECT_EQ(eq->args[2], divide->result);
  EXPECT_EQ(divide->extra_cell()->owner, CellOwner());
  EXPECT_EQ(eq->extra_cell(), eq->args[4]);
  EXPECT_EQ(last_node(row.nodes), eq);
}

}  // namespace
}  // namespace calvox
