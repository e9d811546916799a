#pragma once
// How the last iterative solve ran and why it ended. The Iterative Solver
// keeps one with itself (IterativeSolver::report); the solve command, the
// message line, `--solve` and its JSON read it.

#include <cstdint>
#include <string>
#include <vector>

namespace calvox {

// `kPlain`: Newton iteration alone, within its iteration limit.
// `kExtended`: the same first; then polishing a converged result, and
// globally convergent methods where Newton gives up; guesses chosen
// automatically for a square block of rules left unsolved.
enum class IterationMode : std::uint8_t { kPlain, kExtended };

// The method that was running when the iteration ended.
enum class IterationStage : std::uint8_t {
  kNone,  // no iteration ran
  kNewton,
  kPolish,
  kSafeguardedNewton,
  kDogleg,
  kLevenbergMarquardt,
};

enum class IterationEnd : std::uint8_t {
  kNotRun,
  kConverged,
  kLimit,             // the iteration limit was reached
  kDiverging,         // the residuals grew
  kSingular,          // the Jacobian was singular
  kEvaluationFailed,  // a rule failed during an evaluation (failed_rule)
  kBreak,             // the break key
  kNoProgress,        // the extended methods stalled
  kTooManyGuesses,    // more guesses than rules left to iterate on
  kOutOfMemory,       // no room for the iteration record
};

struct IterationReport {
  IterationMode mode = IterationMode::kExtended;
  IterationStage stage = IterationStage::kNone;
  IterationEnd reason = IterationEnd::kNotRun;
  int iterations = 0;
  // The largest absolute residual at the end (0 when none was measured).
  double largest_residual = 0.0;
  // The 1-based rule row whose evaluation failed; 0 when none.
  int failed_rule = 0;
  // The method whose point passed the convergence test (kNone when none did);
  // `stage` is then kPolish when Newton steps polished that point further.
  IterationStage found_by = IterationStage::kNone;
  int polish_iterations = 0;
  // How the Newton iteration ended when the extended methods went on after
  // it (reason kNotRun when they did not run).
  IterationEnd newton_reason = IterationEnd::kNotRun;
  int newton_iterations = 0;
  double newton_residual = 0.0;
  // The guesses were cells with the status G (not first guesses) and the
  // iteration stopped at its limit: solving again goes on from where it
  // stopped.
  bool can_go_on = false;
  // For a singular system: the variables (indices into the model's variable
  // list, in sheet order) and the values the guesses had.
  std::vector<int> guess_variables;
  std::vector<double> guess_values;
  // The variables the solve command chose as guesses itself, in sheet order.
  std::vector<std::string> automatic_guesses;
};

}  // namespace calvox
