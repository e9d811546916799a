#pragma once
// Automatic guesses: after a direct solve that left rules unsatisfied, the
// unknowns to iterate on, chosen where the user gave none.
//
// The rules left (those still unsatisfied) and the unknown variables they
// name fall apart into blocks: two rules are in one block when they share an
// unknown. A block with as many rules as unknowns is square. For each square
// block the guesses are a tear: the fewest of its unknowns (variables on the
// sheet) from which the Direct Solver determines all the others, preferring
// variables that have a first guess or a value from the last solve. Each
// starts from its first guess, else that value, else 1.
//
// A tear is tested by a trial: its variables become inputs at their starts
// and the rules are swept as a direct solve sweeps them, except that a rule
// that fails (normally "Inconsistent": it will be a residual) only drops out
// of the sweep. The tear is good when every unknown of the block is then
// known and no rule of the block failed otherwise (an evaluation error at
// the starts). The search tries the sets of one unknown, then of two, and so on,
// those with the most preferred variables first; each trial costs one direct
// solve, so a block of u candidates whose smallest tear has t variables costs
// at most C(u,1) + ... + C(u,t) solves. Past trial_budget trials for a block
// it goes on greedily (add the unknown that determines most, then drop any
// that are not needed: at most u * u solves).
//
// How others use it
// -----------------
// The solve command, in extended iteration mode, after a direct solve that
// succeeded and with no guess on the sheet: AutoGuess(direct, model,
// variables).plan(last_values). The plan leaves the model as the direct solve
// left it (it solves once more when it ran trials); the solve command then
// makes the guesses guesses and runs the Iterative Solver.

#include <optional>
#include <span>
#include <vector>

#include "compiler/model.h"
#include "compiler/variable_table.h"
#include "solver/direct_solver.h"

namespace calvox {

struct AutoGuessPlan {
  enum class Kind {
    kNothingLeft,  // no rule is left with unknowns
    kUserGuesses,  // the first guesses given determine the rules left
    kGuesses,      // guesses chosen for the square blocks (see also not_square)
    kNoTear,       // square blocks, but no guesses found from which they evaluate
    kNotSquare,    // only blocks that are not square
    kBreak,        // the break key stopped the search; the rules are reset
  };
  Kind kind = Kind::kNothingLeft;
  // The guesses for the square blocks, in sheet order, and their starts.
  std::vector<VariableRecord*> guesses;
  std::vector<double> starts;
  // The blocks that are not square (kNotSquare, or kGuesses besides the
  // square ones): their rules and unknowns counted together, the unknowns in
  // sheet order (variables not on the sheet last).
  int rules_left = 0;
  std::vector<VariableRecord*> unknowns_left;
  // The unknowns of the square blocks without a tear (kNoTear).
  std::vector<VariableRecord*> untorn;
  // Trial direct solves the search ran.
  long trials = 0;
};

class AutoGuess {
 public:
  // Trials per block before the search turns greedy.
  static constexpr long kTrialBudget = 1000;
  long trial_budget = kTrialBudget;

  AutoGuess(DirectSolver& direct, const Model& model, const VariableTable& variables)
      : direct_(direct), model_(model), variables_(variables) {}
  AutoGuess(const AutoGuess&) = delete;
  AutoGuess& operator=(const AutoGuess&) = delete;

  // `last_values[i]`: the value the variable on sheet row i had from the
  // last solve, if any (its start after a first guess).
  AutoGuessPlan plan(std::span<const std::optional<double>> last_values);

 private:
  struct Candidate {
    VariableRecord* variable;
    double start;
    bool preferred;  // a first guess or a last value
  };
  struct Block {
    std::vector<RuleRow*> rules;
    std::vector<ValueCell*> unknowns;   // every unknown cell of the block
    std::vector<Candidate> candidates;  // its variables on the sheet, preferred first
  };

  std::vector<Block> find_blocks(std::span<const std::optional<double>> last_values);
  // The tear of the block as indices into its candidates; empty when none.
  // Sets break_ when the break key stopped a trial.
  std::vector<int> tear(const Block& block);
  std::vector<int> greedy_tear(const Block& block);
  // Unknown cells of the block that are known after a trial with these
  // candidates given (0 when a rule of the block failed otherwise than by
  // being inconsistent: the iteration could not start there); -1 after a
  // break.
  int trial(const Block& block, std::span<const int> given);

  DirectSolver& direct_;
  const Model& model_;
  const VariableTable& variables_;
  long trials_ = 0;
  long block_trials_ = 0;
  bool break_ = false;
};

}  // namespace calvox
