#pragma once
// The expression compiler: rule and expression texts into node lists.
//
// How others use it
// -----------------
// - A CompilerContext owns everything one program instance needs to compile:
//   the name table, the variable table, the operator table and the Compiler.
//   Make it once with the instance's Memory; it outlives every compiled rule
//   (rules point at its variables' cells, its operator records and its shared
//   zero cell).
// - compile_rule(text, row): Msg::kNone on success, with the row's text,
//   node list, condition and status replaced; otherwise one of the parser's
//   messages (below) and the row unchanged. While `loading` is set a rule
//   that does not parse is kept as text with status kStatusUnparsed and
//   `parser_errors_while_loading` is set (out of memory still fails).
// - compile_expression(text, out): Msg::kNone with the compiled expression
//   in `out` (its node list in out->nodes; the last node's result cell holds
//   the value once solved; null for a blank text), or a message number with
//   `out` null. Variables it names are created but not shown on the variable
//   sheet.
// - stop_position(): where the last compilation stopped reading its text
//   (the offending place after a failure), so the editor can reopen there.
// - Compilations never nest; the Compiler keeps its scratch state between
//   calls only to avoid allocating.

#include <cstdint>
#include <memory>
#include <string_view>

#include "compiler/node.h"
#include "compiler/operator_table.h"
#include "compiler/rule_row.h"
#include "compiler/variable_table.h"
#include "console/memory.h"
#include "console/messages.h"
#include "console/text_buffer.h"
#include "eval/cell.h"

namespace calvox {

// The parser's messages are the catalogue numbers Msg::kParserError to
// Msg::kMisplacedComma, Msg::kMissingSymbolic and Msg::kParserOutOfMemory
// (console/messages.h).

class Parser;

class Compiler {
 public:
  Compiler(Memory& memory, VariableTable& variables, OperatorTable& operators);
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  int compile_rule(std::string_view text, RuleRow& row);
  int compile_rule(const TextBuffer& text, RuleRow& row) { return compile_rule(text.view(), row); }
  int compile_expression(std::string_view text, std::unique_ptr<CompiledRule>& out);
  int compile_expression(const TextBuffer& text, std::unique_ptr<CompiledRule>& out) {
    return compile_expression(text.view(), out);
  }

  // Index in the text of the last compilation where reading stopped: the
  // place of the error after a failure, the end after success.
  std::size_t stop_position() const { return stop_position_; }

  // Set by the model loader while it compiles stored rules.
  bool loading = false;
  // Set when a rule was kept unparsed during loading; the loader clears it.
  bool parser_errors_while_loading = false;

  // The shared zero cell: state kInput, value 0, itself as owner; the imaginary
  // part of a real exponent of POWER.
  ValueCell* zero_cell() { return &zero_cell_; }

  Memory& memory() { return memory_; }
  VariableTable& variables() { return variables_; }
  NameTable& names() { return variables_.names(); }
  OperatorTable& operators() { return operators_; }

 private:
  Memory& memory_;
  VariableTable& variables_;
  OperatorTable& operators_;
  ValueCell zero_cell_;
  std::unique_ptr<Parser> parser_;
  std::size_t stop_position_ = 0;
};

// Everything one program instance compiles with.
class CompilerContext {
 public:
  explicit CompilerContext(Memory& memory)
      : names(memory), variables(memory, names), compiler(memory, variables, operators) {}
  CompilerContext(const CompilerContext&) = delete;
  CompilerContext& operator=(const CompilerContext&) = delete;

  NameTable names;
  VariableTable variables;
  OperatorTable operators;
  Compiler compiler;
};

}  // namespace calvox
