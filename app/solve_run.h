#pragma once
// Solving a model without a terminal (`calvox --solve`).
//
// A SolveInstance is a whole program instance (an Application) on a
// SilentBackend, with a break flag of its own: it loads files as the
// start-up load does, types settings into the variables' Input fields, runs
// the solve command and reads the sheets back into a SolveReport. Instances
// share nothing, so several may run at once, one per thread.
//
// How others use it
// -----------------
// run_solve(request) does all of it for one request; printing the report is
// app/solve_output.h. A caller that solves the same model many times with
// different settings makes one SolveInstance per solve, or loads one,
// calls go_quiet() and puts the sheets back between solves (app/table_run.h).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "app/silent_backend.h"
#include "app/solve_report.h"
#include "eval/cell.h"

namespace calvox {

class SolveInstance {
 public:
  explicit SolveInstance(std::size_t memory_budget = Memory::kDefaultBudget);
  SolveInstance(const SolveInstance&) = delete;
  SolveInstance& operator=(const SolveInstance&) = delete;

  // Opens the two windows as start-up does; false when the memory budget
  // does not hold them.
  bool open();
  // Loads the file into the sheets (merging into what they hold) as the
  // start-up load does, adding the model extension when the name has none;
  // false when it could not be opened, is not a storage file or the load
  // was incomplete. The errors shown meanwhile are taken with "FILE: " first,
  // what the load dropped and the error it stopped with "FILE:LINE: ".
  bool load(const std::string& file);
  // Loads the model named on the command line: `bytes` when given (read
  // from a pipe), else the file NAME.QV when NAME has no extension and that
  // exists, else NAME as it is. What the load dropped and the line it
  // stopped at are taken as errors "FILE:LINE: what".
  bool load_model(const std::string& name, const std::string* bytes);
  // Types the setting's value into the field of the variable it names: an
  // input's into the Input field (and, when that leaves the variable a
  // guess, "I" into its status field; a blank value takes the input away);
  // a guess's into the Input field and, unless the variable is a guess
  // already, "G" into its status field; a unit into the Unit field, which
  // fails when no conversion leads from the calculation unit to it. Empty
  // on success, else why not.
  std::string apply(const Setting& setting);
  // The row of the variable sheet whose variable has that name (trailing
  // blanks ignored), or -1.
  int find_variable(std::string_view name) const;
  // apply() for the variable on that row.
  std::string apply_at(int row, std::string_view value, Setting::Kind kind = Setting::Kind::kInput);
  // Evaluates a value text as a typed value would be (in no unit): empty
  // with the number in `out`, else why not (also when it is not a number).
  std::string evaluate_number(std::string_view text, double& out);
  // The iteration mode: the option's, else the configuration file's.
  void set_iteration(std::optional<IterationMode> option);
  // The solve command: true when the solvers ran to the end.
  bool solve();
  // The variable and rule sheets as they stand, and the errors shown so far.
  void read_sheets(SolveReport& report);
  // How the last solve's iteration ran (part of read_sheets).
  void read_iteration(SolveReport& report) const;

  // The errors the program showed so far, oldest first.
  const std::vector<std::string>& messages() const { return messages_; }
  void clear_messages() { messages_.clear(); }

  // For an instance that solves many times (the rows of a table): from here
  // on nothing is drawn, and settings are typed through one temporary window
  // that stays open. Drawing only costs time; the results are the same.
  void go_quiet();

  Application& application() { return *app_; }
  const Application& application() const { return *app_; }

 private:
  // Loads the file (adding the model extension when asked) or the bytes
  // under its name; the load's notes become errors "PATH:LINE: what", the
  // other errors shown "PATH: error".
  bool load_noting(const std::string& path, bool add_extension, const std::string* bytes);
  // Moves the errors shown since the last call into messages_.
  void take_errors(const std::string& prefix);
  VariableResult read_variable(const VariableRecord& v, int row);

  std::atomic<int> break_flag_{0};
  SilentBackend backend_;
  std::unique_ptr<Application> app_;
  std::vector<std::string> messages_;
  bool quiet_ = false;
};

// The state a variable with that cell state is reported in.
inline VariableResult::State variable_state(std::int16_t cell_state) {
  switch (cell_state) {
    case kInput:
    case kInputOverdefined: return VariableResult::State::kInput;
    case kGuess: return VariableResult::State::kGuess;
    case kComputed:
    case kComputedError:
    case kComputedOverdefined: return VariableResult::State::kOutput;
    default: return VariableResult::State::kUndefined;
  }
}

// Loads, merges, sets and solves as the request says.
SolveReport run_solve(const SolveRequest& request);

// The model named on the command line, read whole when it is "-" (standard
// input) or a pipe, so that every instance loading it gets the same bytes:
// null for a file that is opened by name. Empty on success, else why not
// (with the name first).
std::string read_model_bytes(const std::string& name, std::shared_ptr<const std::string>& bytes);
// The most bytes a model read from a pipe may have.
inline constexpr std::size_t kMaxPipedModel = std::size_t{64} << 20;
// Why a solve or a table cannot start when the sheets do not fit in the
// memory budget.
std::string budget_too_small_text(std::size_t budget);

}  // namespace calvox
