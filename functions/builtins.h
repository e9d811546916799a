#pragma once
// Start-up registration of everything the rule language can apply: the
// operators with their handlers, the complex counterparts, and the 57
// built-in functions with their handlers, checks, inverses and node solvers.
//
// Call register_builtins() once on a fresh OperatorTable (its constructor
// has made the operator records); afterwards every record is complete.

#include "compiler/operator_table.h"

namespace calvox {

// Operator handlers, the function records in list order (functions/
// builtin_list.h) and the complex node solvers.
void register_builtins(OperatorTable& table);

}  // namespace calvox
