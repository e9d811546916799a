#pragma once
// The part of a model that solving, and typing values in before a solve,
// change: the names and variables made meanwhile (a typed symbolic value
// adds a name, an expression may add a variable), every named variable's
// cell and first guess, and every rule row's status. Every direct solve
// resets the rest of a rule (its nodes' cells and statuses) before reading
// it, and every iteration puts the residual nodes back before it ends.
//
// How others use it
// -----------------
// save() once, then restore() before each of many solves from that starting
// point (the rows of a table, through Engine::SolveState): the model is then
// as it was, memory charges included. Meanwhile no rule row may be added,
// removed or compiled, no variable shown on a sheet, and no unit or comment
// changed. Restoring allocates nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/model.h"
#include "compiler/rule_row.h"
#include "compiler/variable_table.h"
#include "eval/cell.h"

namespace calvox {

class ModelState {
 public:
  void save(VariableTable& variables, const Model& model);
  void restore() const;

 private:
  struct Variable {
    VariableRecord* record = nullptr;
    ValueCell cell;
    std::optional<double> first_guess;
  };
  struct Rule {
    RuleRow* row = nullptr;
    std::int16_t status = 0;
  };

  VariableTable* table_ = nullptr;
  std::size_t names_ = 0;
  std::size_t records_ = 0;
  std::vector<Variable> variables_;
  std::vector<Rule> rules_;  // every rule row, in order
};

}  // namespace calvox
