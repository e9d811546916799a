#pragma once
// Node solvers of the built-in functions that work on the whole node: the
// list functions, the logical functions, DIVIDE, ROUND, VALUE, the status
// tests GIVEN, KNOWN and EVLTD, and SYS_INFO.
//
// Each is an OperatorRecord node solver: called with the node, it returns 1
// when it set a cell or settled the node's status (0 satisfied, 40
// inconsistent, or an error code) and 0 when it could do nothing yet. They
// leave the evaluator's stack empty.
//
// VALUE, GIVEN, KNOWN, EVLTD and SYS_INFO look at variables and names
// through the solver's variable table; without one they fail with status 33.

#include "compiler/node.h"
#include "compiler/variable_table.h"
#include "solver/direct_solver.h"

namespace calvox {

// ---- List functions ----------------------------------------------------------
int min_node_solver(DirectSolver& solver, Node& node);
int max_node_solver(DirectSolver& solver, Node& node);
int sum_node_solver(DirectSolver& solver, Node& node);
int poly_node_solver(DirectSolver& solver, Node& node);
int npv_node_solver(DirectSolver& solver, Node& node);
int member_node_solver(DirectSolver& solver, Node& node);

// ---- Logical functions ---------------------------------------------------------
// Status 34 and progress unless the result and every argument is unknown or
// exactly 0 or 1; otherwise 0 (the node may go on).
int boolean_test(Node& node);
int not_node_solver(DirectSolver& solver, Node& node);   // test, then the unary solver
int eqv_node_solver(DirectSolver& solver, Node& node);   // test, then the binary solver
int and_node_solver(DirectSolver& solver, Node& node);
int or_node_solver(DirectSolver& solver, Node& node);
int imply_node_solver(DirectSolver& solver, Node& node);

// ---- Others ----------------------------------------------------------------------
int divide_node_solver(DirectSolver& solver, Node& node);  // quotient and remainder
int round_node_solver(DirectSolver& solver, Node& node);
int value_node_solver(DirectSolver& solver, Node& node);
int given_node_solver(DirectSolver& solver, Node& node);
int known_node_solver(DirectSolver& solver, Node& node);
int evltd_node_solver(DirectSolver& solver, Node& node);
int sys_info_node_solver(DirectSolver& solver, Node& node);

// The credit table of SYS_INFO: role keyword and credit name.
struct CreditEntry {
  std::string_view role;
  std::string_view credit;
};
inline constexpr CreditEntry kCredits[] = {
    {"programming", "Calvox_team"},
    {"product_design", "Calvox_design"},
};
inline constexpr std::string_view kUnknownCredit = "Unknown";

}  // namespace calvox
