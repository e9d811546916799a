#pragma once
// Start-up registration of everything the rule language can apply: the
// operators with their handlers, the complex counterparts, and the 57
// built-in functions with their handlers, checks, inverses and node solvers.
//
// Call register_builtins() once on a fresh OperatorTable (its constructor
// has made the operator records); afterwards every record is complete.

#include "compiler/operator_table.h"

namespace calvox {

// Operator handlers, the function records in list order, their wiring and
// the complex node solvers.
void register_builtins(OperatorTable& table);

// Attaches handlers and node solvers to function records already registered
// (by register_builtin_functions). Records missing from the table are skipped.
void wire_builtin_functions(OperatorTable& table);

}  // namespace calvox
