#pragma once
// What a solve without a terminal is asked to do and what it found: plain
// data, made by run_solve() (app/solve_run.h) and printed by
// app/solve_output.h.
//
// Texts are UTF-8 (the sheets' code-page characters converted), as they are
// printed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/memory.h"
#include "eval/status.h"
#include "solver/iteration_report.h"

namespace calvox {

// NAME=VALUE: VALUE is typed into a field of the variable NAME.
struct Setting {
  enum class Kind {
    kInput,  // --set: the Input field; the variable becomes an input
    kGuess,  // --guess: the Input field, then G; the variable becomes a guess
    kUnit,   // --unit: the Unit field; VALUE becomes the display unit
  };
  std::string name;
  std::string value;
  Kind kind = Kind::kInput;
  bool operator==(const Setting&) const = default;
};

// The option a setting came from ("--set", "--guess", "--unit").
const char* setting_option(Setting::Kind kind);

struct SolveRequest {
  // Loaded as the start-up load does, but a name without extension is
  // NAME.QV only when that exists, else NAME; "-" is standard input.
  std::string model;
  std::vector<std::string> unit_files;  // then merged, each as F3 on it would
  std::vector<Setting> settings;        // then typed in, in order
  std::size_t memory_budget = Memory::kDefaultBudget;
  // --iteration; none: as the configuration file in the working directory
  // says (extended without one).
  std::optional<IterationMode> iteration{};
  bool solve = true;  // false: only loaded and read back (--describe)
  // The model's bytes when they were read before loading (standard input,
  // a pipe): loaded under the name `model` instead of opening it.
  std::shared_ptr<const std::string> model_bytes{};
};

// One row of the variable sheet after the solve.
struct VariableResult {
  enum class State { kInput, kOutput, kGuess, kUndefined };

  int row = 0;  // 1-based row on the sheet
  std::string name;
  State state = State::kUndefined;
  std::int16_t cell_state = 0;
  // The status column's mark beside the state: "> Overdefined", "> Error",
  // "? Unit Error" or empty.
  std::string mark;
  // The value as the sheet's exact format writes it in the display unit
  // (a symbolic value as "'" and its name; "?" first when no conversion to
  // the display unit was found); empty when there is no value.
  std::string text;
  // A numeric value, in value_unit: the display unit, or the calculation
  // unit when no conversion to the display unit was found.
  std::optional<double> number;
  // A symbolic value's name (without the apostrophe).
  std::optional<std::string> symbol;
  std::string value_unit;
  // The first guess, in value_unit, when there is one.
  std::optional<double> first_guess;
  std::string display_unit;
  std::string calculation_unit;
  std::string comment;
};

// One row of the rule sheet after the solve.
struct RuleResult {
  int row = 0;  // 1-based row on the sheet
  std::string text;
  std::int16_t status = 0;
  std::string status_text;  // as the rule sheet's status field shows it
  // Satisfied, ignored (false condition), a comment or cancelled.
  bool settled() const { return settles(status); }
  static bool settles(std::int16_t status) {
    return status == kStatusSatisfied || status == kStatusIgnored || status == kStatusComment;
  }
};

struct SolveReport {
  enum class Outcome {
    kSolved,      // the solvers ran to the end, every rule settled, nothing unknown
    kNotSolved,   // they ran to the end, but a rule is not settled or a variable is unknown
    kStopped,     // the solvers stopped (inconsistency, error)
    kUnreadable,  // the model or a unit file could not be loaded
    kBadSetting,  // a setting names no variable or its value does not evaluate
    kNoInstance,  // the memory budget does not even hold the windows
  };

  Outcome outcome = Outcome::kSolved;
  // For kUnreadable, kBadSetting and kNoInstance: the one line that says why.
  std::string error;
  // What the program showed as errors on its message line, in order,
  // each with the file being loaded when it was shown ("FILE: " first), and
  // last the notice the solve left there, if any ("Solved by iteration on
  // w, h").
  std::vector<std::string> messages;
  std::vector<VariableResult> variables;
  std::vector<RuleResult> rules;
  // How the Iterative Solver ran (stage kNone when it did not), with the
  // names of the guesses for a singular system.
  IterationReport iteration;
  std::vector<std::string> guess_names;

  // Rows of the rules that are not settled, names of the named variables
  // left without a value.
  std::vector<int> unsettled_rules() const;
  std::vector<std::string> unknowns() const;
  // 0 solved; 1 not solved or stopped; 2 unreadable or no instance; 3 a bad setting.
  int exit_status() const;
};

}  // namespace calvox
