/*
 * Turns a finished report into what a caller acts on: which rules and variables kept it from being
 * solved, and the exit status that sums up the outcome.
 */
#include "app/solve_report.h"

#include "compiler/rule_row.h"

namespace calvox {

const char* setting_option(Setting::Kind kind) {
  switch (kind) {
    case Setting::Kind::kInput: return "--set";
    case Setting::Kind::kGuess: return "--guess";
    case Setting::Kind::kUnit: return "--unit";
  }
  return "";
}

std::vector<int> SolveReport::unsettled_rules() const {
  std::vector<int> rows;
  for (const RuleResult& r : rules)
    if (!r.settled()) rows.push_back(r.row);
  return rows;
}

std::vector<std::string> SolveReport::unknowns() const {
  std::vector<std::string> names;
  // An undefined variable without a name is passed over, so it alone does not make run_solve()
  // report kNotSolved.
  for (const VariableResult& v : variables)
    if (!v.name.empty() && v.state == VariableResult::State::kUndefined) names.push_back(v.name);
  return names;
}

int SolveReport::exit_status() const {
  switch (outcome) {
    case Outcome::kSolved: return 0;
    case Outcome::kNotSolved:
    case Outcome::kStopped: return 1;
    case Outcome::kUnreadable:
    case Outcome::kNoInstance: return 2;
    case Outcome::kBadSetting: return 3;
  }
  return 1;
}

}  // namespace calvox
