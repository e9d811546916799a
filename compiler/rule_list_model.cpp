/*
 * Holds rule rows and a plain list of variables on top of one compiler, and serves as the variable
 * sheet for it. add_rule and set_rule hand a text to compile_rule, and the sheet is updated
 * through has_row, append_row and remove_rows_from. The compiler is held by reference and must
 * outlive the model.
 */
#include "compiler/rule_list_model.h"

#include <algorithm>

#include "compiler/compiler.h"

namespace calvox {

RuleListModel::RuleListModel(Compiler& compiler) : compiler_(compiler) {
  compiler_.variables().set_sheet(this);
}

RuleListModel::~RuleListModel() {
  rows_.clear();
  // A model attached later may have taken this one's place; its link must stay.
  if (compiler_.variables().sheet() == this) compiler_.variables().set_sheet(nullptr);
}

int RuleListModel::add_rule(std::string_view text) {
  std::unique_ptr<RuleRow> row = RuleRow::create(&compiler_.memory());
  if (!row) return Msg::kParserOutOfMemory;
  const int message = compiler_.compile_rule(text, *row);
  if (message == Msg::kNone) rows_.push_back(std::move(row));
  return message;
}

void RuleListModel::add_empty_row() { rows_.push_back(nullptr); }

int RuleListModel::set_rule(int index, std::string_view text) {
  if (index < 0 || index >= rule_row_count()) return Msg::kParserError;
  // A gap has no row yet. The new one is stored only on success, so a failure leaves the gap.
  if (!rows_[index]) {
    std::unique_ptr<RuleRow> row = RuleRow::create(&compiler_.memory());
    if (!row) return Msg::kParserOutOfMemory;
    const int message = compiler_.compile_rule(text, *row);
    if (message == Msg::kNone) rows_[index] = std::move(row);
    return message;
  }
  return compiler_.compile_rule(text, *rows_[index]);
}

VariableRecord* RuleListModel::find_variable(std::string_view name) const {
  const VariableTable& vars = compiler_.variables();
  // An unknown name gives handle 0, for which find returns null; nothing is created.
  return vars.find(vars.names().lookup(name));
}

RuleRow* RuleListModel::rule_row(int index) const {
  return index >= 0 && index < rule_row_count() ? rows_[index].get() : nullptr;
}

VariableRecord* RuleListModel::variable(int index) const {
  return index >= 0 && index < variable_count() ? variables_[index] : nullptr;
}

bool RuleListModel::has_row(const VariableRecord& v) const {
  return std::find(variables_.begin(), variables_.end(), &v) != variables_.end();
}

void RuleListModel::append_row(VariableRecord& v, bool) {
  // A variable beyond the limit is dropped silently, and has_row stays false for it.
  if (variable_count() < kMaxVariableRows) variables_.push_back(&v);
}

void RuleListModel::remove_rows_from(int count) {
  if (count >= 0 && count < variable_count()) variables_.resize(count);
}

}  // namespace calvox
