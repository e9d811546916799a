#pragma once
// The model sheets of one program instance: the variable sheet with its
// subsheet, the rule sheet and the unit sheet, and the solvers' view of them.
//
// How others use it
// -----------------
// - Make one after the SheetSet, the Windows and the CompilerContext it is
//   given, and destroy it before them: the constructor fills in the
//   descriptors' procedures and attaches the variable sheet to the variable
//   table; the destructor destroys every row of the three sheets and takes
//   all of that back.
// - It is the EntryModel entries are pre-parsed against: give it to the
//   FieldEntry (set_model) and to the model loader.
// - The action of the variable and rule sheets ("!") is the solve command.
// - It is the Model the solvers work on (rules and variables in sheet
//   order); redraw_model() is their redraw request.
// - Compiler::loading is the load flag the entries check.

#include "compiler/model.h"
#include "sheets/field_commit.h"
#include "sheets/model_context.h"
#include "sheets/rule_sheet.h"
#include "sheets/unit_sheet.h"
#include "sheets/units.h"
#include "sheets/variable_sheet.h"

namespace calvox {

class ModelSheets : public Model, public EntryModel {
 public:
  explicit ModelSheets(const ModelParts& parts);
  ~ModelSheets() override;
  ModelSheets(const ModelSheets&) = delete;
  ModelSheets& operator=(const ModelSheets&) = delete;

  VariableSheet& variable_sheet() { return variables_; }
  RuleSheet& rule_sheet() { return rules_; }
  UnitSheet& unit_sheet() { return unit_sheet_; }
  UnitConversions& units() { return units_; }
  ModelContext& context() { return ctx_; }

  // Redraw requests of the solvers, wherever a window shows the sheets: the
  // variable sheet, every variable subsheet and (with `rules`) the rule sheet.
  void redraw_model(bool rules = true) { redraw(true, rules); }
  void redraw_variable_sheets() { redraw(true, false); }
  void redraw_rule_sheet() { redraw(false, true); }

  // Model
  int rule_row_count() const override;
  RuleRow* rule_row(int index) const override;
  int variable_count() const override;
  VariableRecord* variable(int index) const override;

  // EntryModel
  Outcome evaluate(TextBuffer& text, int kind, ValueCell& value) override;
  SymbolHandle intern(const TextBuffer& text) override;

 private:
  void redraw(bool variables, bool rules);

  ModelContext ctx_;
  UnitConversions units_;
  VariableSheet variables_;
  RuleSheet rules_;
  UnitSheet unit_sheet_;
};

}  // namespace calvox
