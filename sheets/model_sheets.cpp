/*
 * Ties the variable, rule and unit sheets to one shared context, and answers the solvers and the
 * field entry from them. The sheets install themselves at construction and are unbound at
 * destruction. Solvers read rows by index and ask for redraws, while entries come in through
 * evaluate and intern.
 */
#include "sheets/model_sheets.h"

#include "console/messages.h"

namespace calvox {

ModelSheets::ModelSheets(const ModelParts& parts)
    : ctx_(parts),
      units_(parts.evaluator, parts.sheets.unit_sheet()),
      variables_(ctx_, units_),
      rules_(ctx_),
      unit_sheet_(ctx_, units_) {
  variables_.install();
  rules_.install();
  unit_sheet_.install();
  ctx_.sheets.variable_descriptor().action = SheetAction::kSolve;
  ctx_.sheets.rule_descriptor().action = SheetAction::kSolve;
}

ModelSheets::~ModelSheets() {
  // The rows go while their destroy procedures still exist.
  ctx_.sheets.destroy_all_rows();
  SheetSet& s = ctx_.sheets;
  for (SheetDescriptor* d : {&s.variable_descriptor(), &s.subsheet_descriptor(),
                             &s.rule_descriptor(), &s.unit_descriptor()})
    s.unbind(*d);
}

// Just the numeric kind is checked further; other kinds accept a result that is not a number.
Outcome ModelSheets::evaluate(TextBuffer& text, int kind, ValueCell& value) {
  if (const Outcome error = ctx_.values.evaluate(text, value); !error.ok()) return error;
  if (kind == kKindNumeric && !numeric_value_of(&value))
    return Outcome::message(Msg::kInvalidNumericValue);
  return Outcome::done();
}

SymbolHandle ModelSheets::intern(const TextBuffer& text) { return ctx_.names.intern(text); }

void ModelSheets::redraw(bool variables, bool rules) {
  Windows& ws = ctx_.windows;
  const SheetDescriptor* sub = &ctx_.sheets.subsheet_descriptor();
  ws.begin_changes();
  // Each subsheet is an instance of its own, so subsheets are matched by descriptor and the two
  // main sheets by address.
  for (Window* w : {ws.current(), ws.other()}) {
    if (!w || !w->sheet) continue;
    const bool shows_variables =
        w->sheet == &ctx_.sheets.variable_sheet() || w->sheet->descriptor == sub;
    if ((variables && shows_variables) || (rules && w->sheet == &ctx_.sheets.rule_sheet()))
      ws.mark_whole_window(*w);
  }
  ws.end_changes();
}

// Counts up to the last row, so blank rows in between are included and rule_row gives null for
// them.
int ModelSheets::rule_row_count() const { return last_row(ctx_.sheets.rule_sheet()) + 1; }

RuleRow* ModelSheets::rule_row(int index) const {
  return get_row(ctx_.sheets.rule_sheet(), index).as<RuleRow>();
}

int ModelSheets::variable_count() const { return last_row(ctx_.sheets.variable_sheet()) + 1; }

VariableRecord* ModelSheets::variable(int index) const {
  return get_row(ctx_.sheets.variable_sheet(), index).as<VariableRecord>();
}

}  // namespace calvox
