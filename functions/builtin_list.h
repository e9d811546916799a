#pragma once
// The built-in function list: the 57 functions and constants in their
// registration order, each one line giving its name, registration form,
// argument counts, handlers (evaluate, check, inverses), node solver, extra
// cell and slot. The list is checked at compile time (first_faulty_entry).
//
// register_builtin_functions() makes the complete records, in list order.
// Call it once, after the operator records exist (the OperatorTable
// constructor makes those); records of the unary, binary and constant forms
// get their generic node solver when the solver installs the generic solvers
// (before or after).

#include <span>

#include "compiler/operator_table.h"

namespace calvox {

// The list in registration order.
std::span<const FunctionEntry> builtin_list();

// Registers every entry of the list, in order.
void register_builtin_functions(OperatorTable& table);

}  // namespace calvox
