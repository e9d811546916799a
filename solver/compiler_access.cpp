/*
 * Forwards to the Compiler unchanged; the two tables come back by reference, so callers work on
 * them directly, not on copies.
 */
#include "solver/compiler_access.h"

#include "compiler/compiler.h"

namespace calvox {

int compile_expression_text(Compiler& compiler, const TextBuffer& text, Node*& out) {
  return compiler.compile_expression(text, out);
}

NameTable& compiler_names(Compiler& compiler) { return compiler.names(); }

VariableTable& compiler_variables(Compiler& compiler) { return compiler.variables(); }

}  // namespace calvox
