#pragma once
// Node solvers of the built-in functions that work on the whole node: the
// list functions, the logical functions, DIVIDE, ROUND, VALUE, the status
// tests GIVEN, KNOWN and EVLTD, and SYS_INFO.
//
// Each is an OperatorRecord node solver: called with the node, it returns
// true when it set a cell or settled the node's status (kStatusSatisfied,
// kStatusInconsistent, or an error code) and false when it could do nothing
// yet. They leave the evaluator's stack empty.
//
// VALUE, GIVEN, KNOWN, EVLTD and SYS_INFO look at variables and names
// through the solver's variable table; without one they fail with
// kStatusEvaluationError.

#include "compiler/node.h"
#include "compiler/variable_table.h"
#include "solver/direct_solver.h"

namespace calvox {

// ---- List functions ----------------------------------------------------------
bool min_node_solver(DirectSolver& solver, Node& node);
bool max_node_solver(DirectSolver& solver, Node& node);
bool sum_node_solver(DirectSolver& solver, Node& node);
bool poly_node_solver(DirectSolver& solver, Node& node);
bool npv_node_solver(DirectSolver& solver, Node& node);
bool member_node_solver(DirectSolver& solver, Node& node);

// ---- Logical functions ---------------------------------------------------------
// kStatusInvalidBoolean and progress unless the result and every argument
// is unknown or exactly 0 or 1; otherwise false (the node may go on).
bool boolean_test(Node& node);
bool not_node_solver(DirectSolver& solver, Node& node);  // test, then the unary solver
bool eqv_node_solver(DirectSolver& solver, Node& node);  // test, then the binary solver
bool and_node_solver(DirectSolver& solver, Node& node);
bool or_node_solver(DirectSolver& solver, Node& node);
bool imply_node_solver(DirectSolver& solver, Node& node);

// ---- Others ----------------------------------------------------------------------
bool divide_node_solver(DirectSolver& solver, Node& node);  // quotient and remainder
bool round_node_solver(DirectSolver& solver, Node& node);
bool value_node_solver(DirectSolver& solver, Node& node);
bool given_node_solver(DirectSolver& solver, Node& node);
bool known_node_solver(DirectSolver& solver, Node& node);
bool evltd_node_solver(DirectSolver& solver, Node& node);
bool sys_info_node_solver(DirectSolver& solver, Node& node);

// The credit table of SYS_INFO: role keyword and credit name.
struct CreditEntry {
  std::string_view role;
  std::string_view credit;
};
// clang-format off
inline constexpr CreditEntry kCredits[] = {
    {"programming", "Calvox_team"},
    {"product_design", "Calvox_design"},
};
// clang-format on
inline constexpr std::string_view kUnknownCredit = "Unknown";

}  // namespace calvox
