// The Direct Solver's schedules (solver/schedule.h) against the long way:
// every model of the examples and of the end-to-end tests is loaded twice,
// once solving with schedules and once without, and solved again and again
// under a row pin with inputs and guesses changed between the solves, as a
// table's rows change them. Every variable, every node and its cells, every
// rule status and every message must come out the same, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/solve_run.h"
#include "solver/schedule_test_support.h"

namespace calvox {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(__FILE__).parent_path().parent_path();

std::vector<fs::path> model_files() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "tests/e2e"})
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(kSourceRoot / dir)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (e.is_regular_file() && ext == ".qv") files.push_back(e.path());
    }
  std::sort(files.begin(), files.end());
  return files;
}

// One loaded model with what a solve may change put back before each solve.
struct Twin {
  explicit Twin(const fs::path& file, bool schedules) {
    loaded = instance.open() && instance.load(file.string());
    instance.go_quiet();
    Engine& e = engine();
    e.direct.use_schedules = schedules;
    e.direct.schedule_after = 0;
    e.compiler.variables.for_each([&](VariableRecord& v) {
      saved.push_back({&v, v.cell, v.first_guess()});
    });
    for (int i = 0; i < e.model.rule_row_count(); ++i)
      if (RuleRow* row = e.model.rule_row(i)) rules.push_back({row, row->status});
    random = e.evaluator.random_state();
  }
  Engine& engine() { return instance.application().engine; }

  // Back to the loaded state, then the inputs and guesses scaled by
  // `factor`; the input `blank` (counted among the inputs) made unknown.
  void set_round(double factor, int blank) {
    Engine& e = engine();
    int inputs = 0;
    for (const Saved& s : saved) {
      VariableRecord& v = *s.record;
      v.cell.state = s.cell.state;
      v.cell.value = s.cell.value;
      if (s.first_guess)
        v.set_first_guess(*s.first_guess * factor);
      else
        v.clear_first_guess();
      if ((v.cell.state == kInput || v.cell.state == kGuess) && is_numeric(v.cell.value)) {
        v.cell.value *= factor;
        if (v.cell.state == kInput && inputs++ == blank) v.cell.state = kUnknown;
      }
    }
    for (const SavedRule& r : rules) r.row->status = r.status;
    e.evaluator.set_random_state(random);
    e.direct.iteration_number = -1;
    e.direct.last_solver_error = 0;
  }

  struct Saved {
    VariableRecord* record;
    ValueCell cell;
    std::optional<double> first_guess;
  };
  struct SavedRule {
    RuleRow* row;
    std::int16_t status;
  };
  SolveInstance instance;
  bool loaded = false;
  std::vector<Saved> saved;
  std::vector<SavedRule> rules;
  Evaluator::RandomState random{};
};

void expect_same(Twin& a, Twin& b, const std::string& what) {
  ASSERT_EQ(a.saved.size(), b.saved.size()) << what;
  for (std::size_t i = 0; i < a.saved.size(); ++i) {
    const VariableRecord& va = *a.saved[i].record;
    const VariableRecord& vb = *b.saved[i].record;
    testing::expect_same_cell(&va.cell, &vb.cell, what + " variable " + std::to_string(i));
    EXPECT_EQ(va.first_guess(), vb.first_guess()) << what << " variable " << i;
  }
  testing::expect_same_rules(a.engine().model, b.engine().model, what);
  Engine& ea = a.engine();
  Engine& eb = b.engine();
  EXPECT_EQ(ea.direct.last_solver_error, eb.direct.last_solver_error) << what;
  EXPECT_EQ(ea.direct.iteration_number, eb.direct.iteration_number) << what;
  EXPECT_EQ(ea.iterative.direct_solves(), eb.iterative.direct_solves()) << what;
  EXPECT_EQ(ea.evaluator.random_j(), eb.evaluator.random_j()) << what;
  EXPECT_EQ(a.instance.messages(), b.instance.messages()) << what;
}

// Scale factors of the rounds: repeats (replays), other values, signs, zero
// and huge values (failures, overflows), each also with one input blank.
constexpr double kFactors[] = {1.0, 1.0, 1.5, 1.5, -2.0, 0.0, 1e200, 0.25, 1.0, 3.0, -0.5, 1.0};

TEST(ScheduleEquivalence, EveryModelSolvesAlikeWithAndWithoutSchedules) {
  long replayed = 0;
  const std::vector<fs::path> files = model_files();
  ASSERT_GE(files.size(), 9u);
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, kSourceRoot).string();
    Twin with(file, true), without(file, false);
    ASSERT_EQ(with.loaded, without.loaded) << name;
    EXPECT_EQ(with.instance.messages(), without.instance.messages()) << name;
    {
      const DirectSolver::RowPin pin_with(with.engine().direct);
      const DirectSolver::RowPin pin_without(without.engine().direct);
      for (int blank = -1; blank < 3; ++blank)
        for (double factor : kFactors) {
          const std::string what =
              name + " factor " + std::to_string(factor) + " blank " + std::to_string(blank);
          with.set_round(factor, blank);
          without.set_round(factor, blank);
          with.instance.clear_messages();
          without.instance.clear_messages();
          EXPECT_EQ(with.instance.solve(), without.instance.solve()) << what;
          expect_same(with, without, what);
          if (HasFailure()) return;
        }
    }
    EXPECT_EQ(without.engine().direct.replayed_solves, 0) << name;
    replayed += with.engine().direct.replayed_solves;
  }
  EXPECT_GT(replayed, 1000);
}

}  // namespace
}  // namespace calvox
