#pragma once
// The rule row: one rule of the rule sheet with its compiled form.
//
// How others use it
// -----------------
// - The rule sheet makes rows with RuleRow::create() (status
//   kStatusUnsatisfied, everything else empty) and destroys them by dropping
//   the unique_ptr, which frees the text and the compiled rule.
// - The compiler (Compiler::compile_rule) replaces text and compiled rule and
//   sets the status; the solvers read nodes and condition and write
//   `status` (and `residual` for the Iterative Solver).
// - The row owns its compiled rule (a CompiledRule, node.h); `nodes` and
//   `condition` point into it and are set by install().
//
// A rule's status is a StatusCode (eval/status.h): kStatusCancelled to
// kStatusSatisfied, or the positive code of the evaluation error it failed
// with. The solvers give it kStatusUnsatisfied, or
// kStatusUndeterminedCondition with a condition, until it is solved;
// kStatusComment marks a rule without nodes (also a cancelled one),
// kStatusUnparsed one kept as text while loading.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compiler/node.h"
#include "console/memory.h"
#include "console/text_buffer.h"
#include "eval/status.h"

namespace calvox {

struct RuleRow {
  // Accounted size: status, text, compiled rule, residual node, condition.
  static constexpr std::size_t kRecordBytes = 10;

  RuleRow() = default;
  RuleRow(const RuleRow&) = delete;
  RuleRow& operator=(const RuleRow&) = delete;

  // A new row charged against memory, or null when the budget is spent.
  static std::unique_ptr<RuleRow> create(Memory* memory);

  std::int16_t status = kStatusUnsatisfied;
  std::unique_ptr<TextBuffer> text;      // the rule as typed, comment included
  Node* nodes = nullptr;                 // the compiled rule's nodes; null for a comment
  Node* residual = nullptr;              // the equation node while iterating
  ConditionRecord* condition = nullptr;  // the IF clause, or null

  // Frees the compiled rule (the text stays).
  void clear_compiled();
  // Installs a new compiled rule (null: none), freeing the old one.
  void install(std::unique_ptr<CompiledRule> rule);
  const CompiledRule* compiled() const { return compiled_.get(); }

  MemoryCharge charge;

 private:
  std::unique_ptr<CompiledRule> compiled_;
};

}  // namespace calvox
