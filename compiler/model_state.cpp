#include "compiler/model_state.h"

namespace calvox {

void ModelState::save(VariableTable& variables, const Model& model) {
  table_ = &variables;
  names_ = variables.names().size();
  records_ = variables.size();
  variables_.clear();
  variables.for_each([&](VariableRecord& v) {
    variables_.push_back({&v, v.cell, v.first_guess()});
  });
  rules_.clear();
  for (int i = 0; i < model.rule_row_count(); ++i)
    if (RuleRow* row = model.rule_row(i)) rules_.push_back({row, row->status});
}

void ModelState::restore() const {
  if (!table_) return;
  // The records first: finding their buckets takes their names.
  table_->truncate(records_);
  table_->names().truncate(names_);
  for (const Variable& s : variables_) {
    VariableRecord& v = *s.record;
    copy_cell(s.cell, v.cell);
    if (v.first_guess() != s.first_guess) {
      // The charge a guess takes again was freed when it was cleared.
      if (s.first_guess)
        v.set_first_guess(*s.first_guess);
      else
        v.clear_first_guess();
    }
  }
  for (const Rule& s : rules_) s.row->status = s.status;
}

}  // namespace calvox
