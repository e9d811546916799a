/*
 * Picks the variables to iterate on when a direct solve has left rules unsatisfied. plan() groups
 * those rules into blocks, tests the first guesses on all blocks together, then has tear() search
 * each square block. Every test goes through trial(), which solves on the live model rather than
 * on a copy, so plan() must solve or reset the rules once more before it returns. Blocks refer to
 * candidates by index, and that index order carries the preference. A break is passed up through
 * break_, because an empty result by itself only means that no tear was found.
 */
#include "solver/auto_guess.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace calvox {

namespace {

// Union-find over the rules left.
int root_of(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    int& p = parent[static_cast<std::size_t>(i)];
    p = parent[static_cast<std::size_t>(p)];
    i = p;
  }
  return i;
}

// The next k-subset of 0 .. n-1 in lexicographic order; false after the last.
bool next_subset(std::vector<int>& s, int n) {
  const int k = static_cast<int>(s.size());
  int i = k - 1;
  while (i >= 0 && s[static_cast<std::size_t>(i)] == n - k + i) --i;
  if (i < 0) return false;
  ++s[static_cast<std::size_t>(i)];
  for (int j = i + 1; j < k; ++j)
    s[static_cast<std::size_t>(j)] = s[static_cast<std::size_t>(j - 1)] + 1;
  return true;
}

std::vector<int> first_subset(int k, int offset = 0) {
  std::vector<int> s(static_cast<std::size_t>(k));
  std::iota(s.begin(), s.end(), offset);
  return s;
}

}  // namespace

std::vector<AutoGuess::Block> AutoGuess::find_blocks(
    std::span<const std::optional<double>> last_values) {
  // The nodes refer only to cells, so this maps a cell back to its variable. A cell that belongs
  // to no variable is not found here and does not count as an unknown.
  std::unordered_map<const ValueCell*, VariableRecord*> owner;
  variables_.for_each([&](VariableRecord& v) { owner.emplace(&v.cell, &v); });
  std::unordered_map<const VariableRecord*, int> sheet_row;
  for (int i = 0; i < model_.variable_count(); ++i)
    if (const VariableRecord* v = model_.variable(i)) sheet_row.emplace(v, i);

  // The rules left and the unknown variables each names.
  std::vector<RuleRow*> rules;
  std::vector<std::vector<VariableRecord*>> named;
  direct_.for_each_rule_row([&](RuleRow& row) {
    if (row.status != kStatusUnsatisfied) return true;
    std::vector<VariableRecord*> unknowns;
    auto look_at = [&](const ValueCell* c) {
      if (!c || is_known(c)) return;
      const auto it = owner.find(c);
      if (it != owner.end() &&
          std::find(unknowns.begin(), unknowns.end(), it->second) == unknowns.end())
        unknowns.push_back(it->second);
    };
    for (const Node* n = row.nodes; n; n = n->next) {
      look_at(n->result);
      for (int i = 0; i < n->arg_count; ++i) look_at(n->arg(i));
    }
    // A rule that names no unknown variable gives nothing to iterate on and is left out, so every
    // block has at least one unknown.
    if (unknowns.empty()) return true;
    rules.push_back(&row);
    // rules and named stay parallel: index r means the same rule in both, and in parent below.
    named.push_back(std::move(unknowns));
    return true;
  });

  // Rules sharing an unknown are in one block.
  std::vector<int> parent(rules.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::unordered_map<const VariableRecord*, int> first_rule;
  for (std::size_t r = 0; r < rules.size(); ++r)
    for (const VariableRecord* v : named[r]) {
      // The first rule to name a variable is recorded for it; a later one finds that entry and its
      // root is hung under the recorded rule's root. If rule 0 names x and rules 1 and 2 both name
      // u, the groups are {0} and {1, 2}. Two rules already in one group only set a root to
      // itself.
      const auto [it, fresh] = first_rule.emplace(v, static_cast<int>(r));
      if (!fresh)
        parent[static_cast<std::size_t>(root_of(parent, static_cast<int>(r)))] =
            root_of(parent, it->second);
    }

  std::vector<Block> blocks;
  std::unordered_map<int, std::size_t> block_of;
  std::vector<std::vector<VariableRecord*>> block_vars;
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const int root = root_of(parent, static_cast<int>(r));
    // Blocks are numbered by their first rule in sheet order, so their order does not depend on
    // which rule became the root.
    const auto [it, fresh] = block_of.emplace(root, blocks.size());
    if (fresh) {
      blocks.emplace_back();
      block_vars.emplace_back();
    }
    blocks[it->second].rules.push_back(rules[r]);
    auto& vars = block_vars[it->second];
    for (VariableRecord* v : named[r])
      if (std::find(vars.begin(), vars.end(), v) == vars.end()) vars.push_back(v);
  }

  // A variable that is not on the sheet gets the row past the last one, which sorts it to the end
  // and marks it for the test below.
  auto row_of = [&](const VariableRecord* v) {
    const auto it = sheet_row.find(v);
    return it == sheet_row.end() ? model_.variable_count() : it->second;
  };
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    auto& vars = block_vars[b];
    std::stable_sort(
        vars.begin(), vars.end(),
        [&](const VariableRecord* x, const VariableRecord* y) { return row_of(x) < row_of(y); });
    Block& block = blocks[b];
    for (VariableRecord* v : vars) {
      // Added before the sheet test: an off-sheet unknown can't be guessed, but it still counts
      // towards squareness and must become known in a trial.
      block.unknowns.push_back(&v->cell);
      const int row = row_of(v);
      if (row >= model_.variable_count()) continue;  // not on the sheet: never a guess
      // last_values may be shorter than the sheet, or empty; rows beyond its end count as having
      // no value. The reference is bound to a temporary, which it keeps alive for the rest of the
      // loop body.
      const std::optional<double>& last = static_cast<std::size_t>(row) < last_values.size()
                                              ? last_values[static_cast<std::size_t>(row)]
                                              : std::nullopt;
      if (v->first_guess())
        block.candidates.push_back({v, *v->first_guess(), true});
      else if (last)
        block.candidates.push_back({v, *last, true});
      else
        block.candidates.push_back({v, 1.0, false});
    }
    // tear() relies on this split: indices below the preferred count are the preferred candidates.
    // The partition is stable, so each part stays in sheet order.
    std::stable_partition(block.candidates.begin(), block.candidates.end(),
                          [](const Candidate& c) { return c.preferred; });
  }
  return blocks;
}

// The given candidates count as known themselves, so a trial without a failing rule returns at
// least given.size(). Computed cells and rule statuses are left as the sweep made them; the next
// reset clears them.
int AutoGuess::trial(const Block& block, std::span<const int> given) {
  ++trials_;
  ++block_trials_;
  std::vector<double> saved;
  saved.reserve(given.size());
  for (const int i : given) {
    const Candidate& c = block.candidates[static_cast<std::size_t>(i)];
    saved.push_back(c.variable->cell.value);
    c.variable->cell.state = kInput;
    c.variable->cell.value = c.start;
  }
  // The sweeps of a direct solve, where a failing rule only drops out.
  direct_.evaluator().reset();
  // Clears what the previous trial computed. Without it, values derived from other guesses would
  // count as known here.
  direct_.reset_rules();
  bool aborted = false;
  for (bool progress = true; progress && !aborted;) {
    progress = false;
    direct_.for_each_rule_row([&](RuleRow& row) {
      if (!direct_.rule_step(&row)) return true;
      progress = true;
      aborted = row.status == kStatusSolutionAborted;
      return !aborted;
    });
  }
  // Counted before the given cells are put back to unknown below. One failure other than an
  // inconsistency discards the whole count, so such a set can neither complete a tear nor win a
  // greedy round.
  int known = 0;
  for (const ValueCell* c : block.unknowns) known += is_known(c);
  for (const RuleRow* row : block.rules)
    if (row->status > kStatusSatisfied && row->status != kStatusInconsistent) known = 0;
  // Done after a break as well, so no candidate is left behind as an input.
  for (std::size_t k = 0; k < given.size(); ++k) {
    ValueCell& cell = block.candidates[static_cast<std::size_t>(given[k])].variable->cell;
    cell.state = kUnknown;
    cell.value = saved[k];
  }
  return aborted ? -1 : known;
}

// Sets of size t take k indices from the p preferred candidates and t - k from the q others. With
// p = 1, q = 2 and t = 2 the order is {0, 1}, {0, 2}, {1, 2}. The first set that determines
// everything is returned, so no smaller one exists. With no candidates the loop doesn't run and
// the result is empty.
std::vector<int> AutoGuess::tear(const Block& block) {
  block_trials_ = 0;
  const int u = static_cast<int>(block.candidates.size());
  const int p = static_cast<int>(std::count_if(block.candidates.begin(), block.candidates.end(),
                                               [](const Candidate& c) { return c.preferred; }));
  const int q = u - p;
  const int need = static_cast<int>(block.unknowns.size());
  std::vector<int> given;
  for (int t = 1; t <= u; ++t) {
    // Those with the most preferred candidates first.
    for (int k = std::min(t, p); k >= std::max(0, t - q); --k) {
      std::vector<int> from_p = first_subset(k);
      do {
        std::vector<int> from_q = first_subset(t - k, p);
        do {
          given = from_p;
          given.insert(given.end(), from_q.begin(), from_q.end());
          const int known = trial(block, given);
          if (known < 0) {
            break_ = true;
            return {};
          }
          if (known == need) return given;
          // Tested after the success check, so a tear found by the last trial of the budget is
          // still used. The greedy search starts afresh and does not look at the budget.
          if (block_trials_ >= trial_budget) return greedy_tear(block);
          // from_q holds indices p .. u-1: step it as a subset of q.
          for (int& i : from_q) i -= p;
          const bool more = next_subset(from_q, q);
          for (int& i : from_q) i += p;
          if (!more) break;
        } while (true);
      } while (next_subset(from_p, p));
    }
  }
  return {};
}

// Each round adds the candidate whose trial makes the most unknowns known. For a + b + c = 6,
// a*b*c = 6, a*b + c = 5, every single guess gives 1, so a is taken; a with b then gives 3, which
// is all of them. The count must rise in each round, which bounds the loop.
std::vector<int> AutoGuess::greedy_tear(const Block& block) {
  const int u = static_cast<int>(block.candidates.size());
  const int need = static_cast<int>(block.unknowns.size());
  std::vector<int> chosen;
  int known = 0;
  while (known < need) {
    int best = -1;
    int best_known = known;
    for (int c = 0; c < u; ++c) {
      if (std::find(chosen.begin(), chosen.end(), c) != chosen.end()) continue;
      chosen.push_back(c);
      const int r = trial(block, chosen);
      chosen.pop_back();
      if (r < 0) {
        break_ = true;
        return {};
      }
      // The strict comparison lets the earliest index win a tie, which favours preferred
      // candidates.
      if (r > best_known) {
        best = c;
        best_known = r;
      }
    }
    if (best < 0) return {};  // nothing more is determined: evaluations fail
    chosen.push_back(best);
    known = best_known;
  }
  // Drop what the others determine anyway, last chosen first.
  for (std::size_t i = chosen.size(); i-- > 0;) {
    std::vector<int> fewer = chosen;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
    const int r = trial(block, fewer);
    if (r < 0) {
      break_ = true;
      return {};
    }
    if (r == need) chosen = std::move(fewer);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

AutoGuessPlan AutoGuess::plan(std::span<const std::optional<double>> last_values) {
  AutoGuessPlan plan;
  // Most solves leave no rule unsatisfied: they cost one walk over the rules.
  if (direct_.for_each_rule_row(
          [](const RuleRow& row) { return row.status != kStatusUnsatisfied; }))
    return plan;
  // Held until plan() returns, so the trials and the closing solve all walk the row list collected
  // here instead of gathering it again.
  const DirectSolver::RowPin pin(direct_);
  std::vector<Block> blocks = find_blocks(last_values);
  if (blocks.empty()) return plan;

  auto sheet_order = [&](std::vector<VariableRecord*>& vars) {
    std::unordered_map<const VariableRecord*, int> row;
    for (int i = 0; i < model_.variable_count(); ++i)
      if (const VariableRecord* v = model_.variable(i)) row.emplace(v, i);
    auto row_of = [&](const VariableRecord* v) {
      const auto it = row.find(v);
      return it == row.end() ? model_.variable_count() : it->second;
    };
    std::stable_sort(
        vars.begin(), vars.end(),
        [&](const VariableRecord* x, const VariableRecord* y) { return row_of(x) < row_of(y); });
  };

  // The first guesses given: when they determine every unknown left, the
  // Iterative Solver takes them as they are.
  {
    // Joins all blocks, square or not, for a single trial. Its candidates are not sorted preferred
    // first across blocks, which trial() doesn't need but tear() would.
    Block all;
    std::vector<int> with_first_guess;
    for (const Block& b : blocks) {
      all.rules.insert(all.rules.end(), b.rules.begin(), b.rules.end());
      all.unknowns.insert(all.unknowns.end(), b.unknowns.begin(), b.unknowns.end());
      for (const Candidate& c : b.candidates) {
        if (c.variable->first_guess())
          with_first_guess.push_back(static_cast<int>(all.candidates.size()));
        all.candidates.push_back(c);
      }
    }
    if (!with_first_guess.empty()) {
      const int known = trial(all, with_first_guess);
      if (known < 0) break_ = true;
      if (known == static_cast<int>(all.unknowns.size()))
        plan.kind = AutoGuessPlan::Kind::kUserGuesses;
    }
  }

  if (!break_ && plan.kind != AutoGuessPlan::Kind::kUserGuesses) {
    std::vector<std::pair<VariableRecord*, double>> chosen;
    for (const Block& b : blocks) {
      if (b.rules.size() != b.unknowns.size()) {
        plan.rules_left += static_cast<int>(b.rules.size());
        for (const ValueCell* c : b.unknowns)
          plan.unknowns_left.push_back(cell_owner<VariableRecord>(*c));
        continue;
      }
      const std::vector<int> t = tear(b);
      // Must come before the empty test, or a break would be reported as a block without a tear.
      if (break_) break;
      if (t.empty()) {
        for (const ValueCell* c : b.unknowns) plan.untorn.push_back(cell_owner<VariableRecord>(*c));
        continue;
      }
      for (const int i : t) {
        const Candidate& c = b.candidates[static_cast<std::size_t>(i)];
        chosen.emplace_back(c.variable, c.start);
      }
    }
    std::vector<VariableRecord*> guesses;
    for (const auto& [v, start] : chosen) guesses.push_back(v);
    sheet_order(guesses);
    // chosen is in block order while the guesses are now in sheet order, so each start is looked
    // up by its variable to keep guesses[i] and starts[i] paired.
    for (VariableRecord* v : guesses) {
      plan.guesses.push_back(v);
      plan.starts.push_back(std::find_if(chosen.begin(), chosen.end(), [&](const auto& c) {
                              return c.first == v;
                            })->second);
    }
    sheet_order(plan.unknowns_left);
    sheet_order(plan.untorn);
    // Guesses for one block outrank failures in others, whose unknowns remain listed in the plan.
    // With neither guesses nor untorn unknowns, every block was non-square.
    if (!plan.guesses.empty())
      plan.kind = AutoGuessPlan::Kind::kGuesses;
    else if (!plan.untorn.empty())
      plan.kind = AutoGuessPlan::Kind::kNoTear;
    else
      plan.kind = AutoGuessPlan::Kind::kNotSquare;
  }

  plan.trials = trials_;
  if (break_) {
    // As after a break in a direct solve: no computed value remains.
    direct_.reset_rules();
    // Drops guesses already found for earlier blocks; only the kind and the trial count survive a
    // break.
    plan = AutoGuessPlan{};
    plan.kind = AutoGuessPlan::Kind::kBreak;
    plan.trials = trials_;
  } else if (trials_ > 0) {
    // Back to what the direct solve left.
    direct_.direct_solve();
  }
  return plan;
}

}  // namespace calvox
