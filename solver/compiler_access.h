#pragma once
// Narrow access to the Compiler for code that also needs the message
// catalogue: compiler/compiler.h and console/messages.h both declare a
// kMsgOutOfMemory (the parser's 22 and the catalogue's 61), so no file can
// include both. The few compiler operations needed beside messages go
// through here.

#include "compiler/node.h"
#include "compiler/variable_table.h"
#include "console/text_buffer.h"

namespace calvox {

class Compiler;

// Compiler::compile_expression: 0 with the node list in `out`, or the
// parser's message number.
int compile_expression_text(Compiler& compiler, const TextBuffer& text, Node*& out);
NameTable& compiler_names(Compiler& compiler);
VariableTable& compiler_variables(Compiler& compiler);

}  // namespace calvox
