#pragma once
// What the model sheets (variable sheet and subsheet, rule sheet, unit sheet)
// work with: the program instance's tables, evaluator and windows.

#include "compiler/compiler.h"
#include "compiler/variable_table.h"
#include "console/memory.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "eval/evaluator.h"
#include "eval/number_text.h"
#include "sheets/sheet_set.h"
#include "sheets/windows.h"
#include "solver/value_text.h"

namespace calvox {

// The parts of one program instance the model sheets need.
struct ModelParts {
  Memory& memory;
  CompilerContext& compiler;
  Evaluator& evaluator;
  ValueTextEvaluator& values;
  SheetSet& sheets;
  Windows& windows;
  // Set by every change that can alter a solution ("F9" on the status line).
  bool& solve_needed;
};

// The name table as the number formatter's source of symbol names.
class NameTableSource : public NameSource {
 public:
  explicit NameTableSource(const NameTable& names) : names_(names) {}
  void append_name(SymbolHandle h, TextBuffer& out) const override { names_.append_name(h, out); }

 private:
  const NameTable& names_;
};

struct ModelContext {
  explicit ModelContext(const ModelParts& p)
      : memory(p.memory),
        compiler(p.compiler.compiler),
        names(p.compiler.names),
        variables(p.compiler.variables),
        evaluator(p.evaluator),
        values(p.values),
        sheets(p.sheets),
        windows(p.windows),
        solve_needed(p.solve_needed),
        name_source(p.compiler.names) {}
  ModelContext(const ModelContext&) = delete;
  ModelContext& operator=(const ModelContext&) = delete;

  Memory& memory;
  Compiler& compiler;
  NameTable& names;
  VariableTable& variables;
  Evaluator& evaluator;
  ValueTextEvaluator& values;
  SheetSet& sheets;
  Windows& windows;
  bool& solve_needed;
  NameTableSource name_source;

  // Set while a model file is being read: entries skip unit conversion, the
  // second status character and factor derivation.
  bool loading() const { return compiler.loading; }
  void set_solve_needed() { solve_needed = true; }
};

}  // namespace calvox
