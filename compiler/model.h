#pragma once
// The solvers' view of the model: the rule rows in rule-sheet order and the
// variables in variable-sheet order.
//
// How others use it
// -----------------
// - The sheets implement Model over their row tables. A row index whose row
//   is empty gives null.
// - RuleListModel (compiler/rule_list_model.h, in the test-support library)
//   is a complete model without sheets for tests and benchmarks.

#include "compiler/rule_row.h"
#include "compiler/variable_table.h"

namespace calvox {

class Model {
 public:
  virtual ~Model() = default;

  // Rows 0 .. rule_row_count() - 1 of the rule sheet, up to its last used row.
  virtual int rule_row_count() const = 0;
  virtual RuleRow* rule_row(int index) const = 0;

  // Rows 0 .. variable_count() - 1 of the variable sheet.
  virtual int variable_count() const = 0;
  virtual VariableRecord* variable(int index) const = 0;
};

}  // namespace calvox
