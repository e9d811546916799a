#pragma once
// Nodes, node lists and condition records: the compiled form of a rule.
//
// A compiled rule is a singly linked list of nodes in post-order: every node
// follows the nodes that compute its arguments, and the last node is the root
// (for a rule, the rule equation). Each node applies one operator record to
// its argument cells and owns its result cell.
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
// Cell ownership: variable cells belong to their variable records; a node's
// result cell is owned by the node (cell.owner == the node); literal cells
// and extra cells have no owner and are freed with the rule.
//
// What the solver fills: `status` (-5 unsolved, -4 partly solved, 0 solved,
// 1..40 failed) and the states and values of the cells. It must not change
// the list structure, the argument arrays or cell owners. The Iterative Solver
// may use the equation node's result cell as its residual.
//
// Every node, argument array, cell and condition record made here is charged
// against the Memory passed in; the charge travels with the object and is
// given back when it is freed, so freeing needs no context.

#include <cstddef>
#include <cstdint>

#include "compiler/operator_record.h"
#include "console/memory.h"
#include "eval/cell.h"

namespace calvox {

inline constexpr std::int16_t kNodeUnsolved = -5;
inline constexpr std::int16_t kNodePartlySolved = -4;
inline constexpr std::int16_t kNodeSolved = 0;

struct Node {
  // Accounted size: next, status, argument count, operator, result, arguments.
  static constexpr std::size_t kRecordBytes = 12;
  static constexpr std::size_t kArgumentBytes = 2;  // per argument reference

  Node* next = nullptr;
  std::int16_t status = kNodeUnsolved;
  std::int16_t arg_count = 0;
  const OperatorRecord* op = nullptr;
  ValueCell* result = nullptr;
  ValueCell** args = nullptr;

  ValueCell* arg(int i) const { return args[i]; }
  // The extra cell (last argument) of a record with an extra result, or null.
  ValueCell* extra_cell() const {
    return op && op->has_extra_result() && arg_count > 0 ? args[arg_count - 1] : nullptr;
  }

  MemoryCharge charge;
};

// The condition of an IF rule: its node list and its result cell (the result
// cell of the list's last node).
struct ConditionRecord {
  static constexpr std::size_t kRecordBytes = 4;

  Node* nodes = nullptr;
  ValueCell* cell = nullptr;
  MemoryCharge charge;
};

// A cell made by the compiler (literal, node result or extra cell), charged
// against the Memory it was made with. `cell` is the first member, so a
// ValueCell* made by new_cell() can be freed with free_cell().
struct CompilerCell {
  ValueCell cell;
  MemoryCharge charge;
};

// A new cell (state 10, value 0, no owner), or null when memory runs out.
ValueCell* new_cell(Memory* memory);
// A new constant cell (state 1) holding the value, or null.
ValueCell* new_constant_cell(Memory* memory, double value);
// Frees a cell made by new_cell / new_constant_cell (null is ignored).
void free_cell(ValueCell* cell);

// A new node for `op` with `arg_count` empty argument slots and a new result
// cell owned by the node (status -5); null when memory runs out.
Node* new_node(Memory* memory, const OperatorRecord& op, int arg_count);
// Frees the node and its argument array, not its cells.
void free_node(Node* node);

// Frees every node of the list, its argument array, its result cell and the
// cells without owner (literals, extra cells), each exactly once; variable
// cells are untouched. Null is ignored.
void free_node_list(Node* first);

// The last node of a list, or null for an empty one.
Node* last_node(Node* first);
// Number of nodes in the list.
int node_count(const Node* first);

ConditionRecord* new_condition_record(Memory* memory);
// Frees the condition's node list and the record (null is ignored).
void free_condition_record(ConditionRecord* condition);

// Owns a node list until it is released (for compiled expressions).
class NodeListOwner {
 public:
  NodeListOwner() = default;
  explicit NodeListOwner(Node* first) : first_(first) {}
  NodeListOwner(const NodeListOwner&) = delete;
  NodeListOwner& operator=(const NodeListOwner&) = delete;
  ~NodeListOwner() { free_node_list(first_); }
  Node* get() const { return first_; }
  Node* release() {
    Node* n = first_;
    first_ = nullptr;
    return n;
  }
  void reset(Node* first = nullptr) {
    free_node_list(first_);
    first_ = first;
  }

 private:
  Node* first_ = nullptr;
};

}  // namespace calvox
