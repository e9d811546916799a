#pragma once
// Node solvers of the complex counterparts of the operators (negation,
// addition, subtraction, multiplication, division, the rule equation, the
// relations "=" and "<>"), and of POWER, RCIS and RCISD.
//
// A complex value is a pair of cells, real part and imaginary part. A
// complex node's arguments are, for each operand, its real and imaginary
// cell, then an extra cell for the imaginary part of the result; the node's
// result cell holds the real part (a complex relation's result is its
// Boolean, its extra cell unused). POWER has (zRe, zIm, wRe, wIm, cIm); RCIS
// and RCISD (modulus, angle, cIm).
//
// Sums, differences and negations are solved half by half through the real
// operator records, so a node may stay partly solved (kStatusPartial) until
// its other half is known; products and quotients are solved for any one
// missing factor; RCIS and RCISD work both ways; POWER and the relations
// only forwards.

#include "compiler/node.h"
#include "compiler/operator_table.h"
#include "solver/direct_solver.h"

namespace calvox {

bool complex_negation_node_solver(DirectSolver& solver, Node& node);
bool complex_addition_node_solver(DirectSolver& solver, Node& node);
bool complex_subtraction_node_solver(DirectSolver& solver, Node& node);
bool complex_multiplication_node_solver(DirectSolver& solver, Node& node);
bool complex_division_node_solver(DirectSolver& solver, Node& node);
bool complex_equation_node_solver(DirectSolver& solver, Node& node);
bool complex_equal_node_solver(DirectSolver& solver, Node& node);      // "=", polarity 1
bool complex_not_equal_node_solver(DirectSolver& solver, Node& node);  // "<>", polarity 0
bool power_node_solver(DirectSolver& solver, Node& node);
bool rcis_node_solver(DirectSolver& solver, Node& node);
bool rcisd_node_solver(DirectSolver& solver, Node& node);

// Installs the complex node solvers into the table's eight complex records.
// The halves of sums and negations run the real "+" and unary minus records,
// which must have their node solvers by then.
void register_complex_operators(OperatorTable& table);

}  // namespace calvox
