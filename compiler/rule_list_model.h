#pragma once
// A complete model without sheets, for tests and benchmarks: rules are
// compiled from texts into rows it owns, and it is also the variable sheet (a
// list of the variables in the order the rules first mention them).
// Construct it with the compiler; it attaches itself to the variable table
// and detaches when destroyed. Built into calvox_compiler_testing, which only
// tests and benchmarks link.

#include <memory>
#include <string_view>
#include <vector>

#include "compiler/model.h"
#include "compiler/variable_sheet_link.h"

namespace calvox {

class Compiler;

class RuleListModel : public Model, public VariableSheetLink {
 public:
  static constexpr int kMaxVariableRows = 32;  // rules mention more; only these are shown

  explicit RuleListModel(Compiler& compiler);
  ~RuleListModel() override;
  RuleListModel(const RuleListModel&) = delete;
  RuleListModel& operator=(const RuleListModel&) = delete;

  // Appends a rule row compiled from the text: 0, or the parser's message
  // (the row is then not added).
  int add_rule(std::string_view text);
  // Appends an empty row (a gap in the rule sheet).
  void add_empty_row();
  // Recompiles row `index` with a new text: 0 or the parser's message (the
  // row is then unchanged).
  int set_rule(int index, std::string_view text);

  // The variable named `name`, or null.
  VariableRecord* find_variable(std::string_view name) const;

  // Model
  int rule_row_count() const override { return static_cast<int>(rows_.size()); }
  RuleRow* rule_row(int index) const override;
  int variable_count() const override { return static_cast<int>(variables_.size()); }
  VariableRecord* variable(int index) const override;

  // VariableSheetLink
  int row_count() const override { return variable_count(); }
  bool has_row(const VariableRecord& variable) const override;
  void append_row(VariableRecord& variable, bool redraw) override;
  void remove_rows_from(int count) override;
  void redraw() override { ++redraws_; }
  int redraws() const { return redraws_; }

 private:
  Compiler& compiler_;
  std::vector<std::unique_ptr<RuleRow>> rows_;
  std::vector<VariableRecord*> variables_;
  int redraws_ = 0;
};

}  // namespace calvox
