/*
 * Passes one table through three steps; the last writes through table.ops(), so those records must
 * already exist.
 */
#include "functions/builtins.h"

#include "functions/builtin_list.h"
#include "functions/complex_ops.h"
#include "solver/operator_handlers.h"

namespace calvox {

void register_builtins(OperatorTable& table) {
  register_operator_handlers(table);
  register_builtin_functions(table);
  register_complex_operators(table);
}

}  // namespace calvox
