#pragma once
// Nodes, node lists and condition records: the compiled form of a rule.
//
// A compiled rule is a singly linked list of nodes in post-order: every node
// follows the nodes that compute its arguments, and the last node is the root
// (for a rule, the rule equation). Each node applies one operator record to
// its argument cells and has a result cell of its own.
//
// Argument layouts (args[0 .. arg_count-1]):
//   real operator or function, n arguments : the n argument cells
//   DIVIDE, RCIS, RCISD                    : the n cells, then the extra cell
//                                            (remainder / imaginary part)
//   complex form, n operands               : re, im of each operand (2n), then
//                                            the extra cell for the imaginary
//                                            part of the result; `result` is
//                                            the real part
//   POWER                                  : base re, base im, exponent re,
//                                            exponent im (the shared zero
//                                            cell), extra cell (result im)
//   rule equation                          : left side, right side; `result`
//                                            is not used by the equation
//   complex relation                       : aRe, aIm, bRe, bIm and an unused
//                                            fifth cell; `result` is the Boolean
//
// Ownership: a CompiledRule owns every node, argument array and cell made
// for one rule (or expression), and its condition record; they are freed
// together when it ends. Variable cells belong to their variable records and
// the shared zero cell to the compiler; a rule only points at them. A node's
// result cell has the node as its owner (cell.owner == the node); literal
// cells and extra cells have none.
//
// What the solver fills: `status` (a StatusCode, eval/status.h:
// kStatusUnsatisfied until solved, kStatusPartial for a complex node with one
// part found, kStatusSatisfied when solved, a positive code when it failed)
// and the states and values of the cells. It must not change
// the list structure, the argument arrays or cell owners. The Iterative Solver
// may use the equation node's result cell as its residual.
//
// Every node, argument array, cell and condition record a CompiledRule makes
// is charged against its Memory at the record sizes below; the charges are
// given back when the CompiledRule ends.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <type_traits>

#include "compiler/operator_record.h"
#include "console/memory.h"
#include "eval/cell.h"
#include "eval/status.h"

namespace calvox {

// A plain record made by a CompiledRule (or, as a scratch node, by a solver
// on its stack). It owns nothing: its links and cell references point into
// the rule's arena, at variable cells or at the shared zero cell.
struct Node {
  // Accounted size: next, status, argument count, operator, result, arguments.
  static constexpr std::size_t kRecordBytes = 12;
  static constexpr std::size_t kArgumentBytes = 2;  // per argument reference

  Node* next = nullptr;
  std::int16_t status = kStatusUnsatisfied;
  std::int16_t arg_count = 0;
  const OperatorRecord* op = nullptr;
  ValueCell* result = nullptr;
  ValueCell** args = nullptr;

  ValueCell* arg(int i) const { return args[i]; }
  // The extra cell (last argument) of a record with an extra result, or null.
  ValueCell* extra_cell() const {
    return op && op->has_extra_result() && arg_count > 0 ? args[arg_count - 1] : nullptr;
  }
};

// The condition of an IF rule: its node list and its result cell (the result
// cell of the list's last node).
struct ConditionRecord {
  static constexpr std::size_t kRecordBytes = 4;

  Node* nodes = nullptr;
  ValueCell* cell = nullptr;
};

// The arena of one compiled rule or expression: it makes the nodes, their
// argument arrays, the cells (node results, literals, extra cells) and the
// condition record, charging each against the Memory (null: uncharged), and
// frees them all when it ends, giving every charge back. What it made stays
// at a fixed address for its whole life. The parser fills `nodes` and
// `condition`; a failed compilation simply drops the arena.
class CompiledRule {
 public:
  explicit CompiledRule(Memory* memory) : memory_(memory) {}
  ~CompiledRule();
  CompiledRule(const CompiledRule&) = delete;
  CompiledRule& operator=(const CompiledRule&) = delete;

  // A new cell (state kUnknown, value 0, no owner), or null when memory runs
  // out.
  ValueCell* new_cell();
  // A new constant cell (state kConstant) holding the value, or null.
  ValueCell* new_constant_cell(double value);
  // A new, unlinked node for `op` with `arg_count` empty argument slots and a
  // new result cell owned by the node (status kStatusUnsatisfied); null when
  // memory runs out.
  Node* new_node(const OperatorRecord& op, int arg_count);
  // Makes the condition record and points `condition` at it; null when
  // memory runs out.
  ConditionRecord* new_condition();

  // The node list (for an IF rule the part after THEN), or null.
  Node* nodes = nullptr;
  // The condition record of an IF rule, or null.
  ConditionRecord* condition = nullptr;

  // Bytes charged for what this rule holds.
  std::size_t charged() const { return charged_; }

 private:
  bool charge(std::size_t bytes);
  void give_back(std::size_t bytes);

  // Room for the nodes and cells of a typical rule in one block.
  static constexpr std::size_t kFirstBlockBytes = 1024;

  Memory* memory_;
  std::size_t charged_ = 0;
  // Everything is carved out of these blocks, which are released together
  // when the rule ends; nothing is destroyed one by one.
  std::pmr::monotonic_buffer_resource arena_{kFirstBlockBytes};
  std::pmr::polymorphic_allocator<> allocator_{&arena_};
};

// The arena runs no destructors, so what it holds must need none.
static_assert(std::is_trivially_destructible_v<Node> &&
              std::is_trivially_destructible_v<ValueCell> &&
              std::is_trivially_destructible_v<ConditionRecord>);

// A compiled rule is handed around by unique_ptr and never copied or moved:
// its nodes and cells live in its own arena, and rule rows, solvers and the
// nodes themselves point into it.
static_assert(!std::is_copy_constructible_v<CompiledRule> &&
              !std::is_move_constructible_v<CompiledRule>);

// The last node of a list, or null for an empty one.
Node* last_node(Node* first);
// Number of nodes in the list.
int node_count(const Node* first);

}  // namespace calvox
