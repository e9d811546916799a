#include "solver/linear_algebra.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "eval/evaluator.h"
#include "eval/status.h"

namespace calvox {
namespace {

SolverMatrix make(const std::vector<std::vector<double>>& rows) {
  SolverMatrix a;
  EXPECT_TRUE(a.create(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), nullptr));
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.columns(); ++j) a.at(i, j) = rows[i][j];
  return a;
}

struct SolvableCase {
  const char* what;
  std::vector<std::vector<double>> rows;
  std::vector<double> solution;
};

TEST(SolveLinearSystem, SolvesAndLeavesTheSolutionInTheLastRow) {
  const SolvableCase cases[] = {
      {"1 x 2: -2 x = -6", {{-2, -6}}, {3}},
      {"2 x 3 needing a row swap at the first column", {{0, 1, 2}, {1, 0, 3}}, {3, 2}},
      {"badly scaled rows", {{1e-8, 2e-8, 5e-8}, {3e9, -1e9, 1e9}}, {1, 2}},
      // The third row has the largest first coefficient after equilibration and
      // becomes the first pivot; the first row is the one left out.
      {"3 x 3: three residuals, two guesses", {{0.5, 1, 2.5}, {0, 1, 2}, {1, 0, 3}}, {3, 2}},
      {"3 unknowns", {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}}, {2, 3, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Evaluator ev;
    SolverMatrix a = make(c.rows);
    ASSERT_TRUE(solve_linear_system(a, ev));
    EXPECT_EQ(ev.error(), 0);
    for (std::size_t j = 0; j < c.solution.size(); ++j)
      EXPECT_NEAR(a.at(a.last_row(), static_cast<int>(j)), c.solution[j], 1e-12)
          << "component " << j;
  }
}

// The square systems of up to three unknowns have forms of their own with the
// sizes fixed. A row of zeros added below changes no pivot choice and no
// arithmetic, but sends the system through the general form: the solutions
// must agree to the bit, and so must the failures.
TEST(SolveLinearSystem, SmallSquareSystemsAgreeWithTheGeneralFormToTheBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> systems[] = {
      {{-2, -6}},
      {{3e-3, 7.25}},
      {{0, 1, 2}, {1, 0, 3}},
      {{0.1, 0.7, 1.9}, {0.3, -0.2, 1e-3}},
      {{1e-8, 2e-8, 5e-8}, {3e9, -1e9, 1e9}},
      {{1, 2, 3}, {2, 4, 6}},  // singular
      {{1, nan, 3}, {1, 1, 1}},
      {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}},
      {{0.3, 0.1, 0.7, 1.1}, {1e-4, 2.5, -0.6, 0.2}, {7.1, -3.3, 0.01, -9}},
      {{1e-310, 1, 1, 1}, {1, 2, 3, 4}, {3, 1, 2, 5}},
  };
  for (const auto& rows : systems) {
    SCOPED_TRACE(testing::Message() << rows.size() << " unknowns, first " << rows[0][0]);
    Evaluator fixed_ev;
    SolverMatrix fixed = make(rows);
    const bool fixed_ok = solve_linear_system(fixed, fixed_ev);

    std::vector<std::vector<double>> padded = rows;
    padded.emplace_back(rows[0].size(), 0.0);
    Evaluator general_ev;
    SolverMatrix general = make(padded);
    const bool general_ok = solve_linear_system(general, general_ev);

    ASSERT_EQ(fixed_ok, general_ok);
    EXPECT_EQ(fixed_ev.error(), general_ev.error());
    if (!fixed_ok) continue;
    for (int j = 0; j < fixed.last_column(); ++j)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fixed.at(fixed.last_row(), j)),
                std::bit_cast<std::uint64_t>(general.at(general.last_row(), j)))
          << "component " << j;
  }
}

TEST(SolveLinearSystem, FailsOnAnExactlyZeroPivot) {
  const std::vector<std::vector<double>> singular[] = {
      {{0, 5}},                           // a zero coefficient
      {{1, 2, 3}, {0, 0, 1}},             // a row of zero coefficients becomes the pivot row
      {{1, 2, 3}, {2, 4, 6}},             // dependent rows
      {{1, 1, 2}, {2, 2, 4}, {3, 3, 1}},  // rank 1 with three rows
  };
  for (const auto& rows : singular) {
    Evaluator ev;
    SolverMatrix a = make(rows);
    EXPECT_FALSE(solve_linear_system(a, ev));
    EXPECT_EQ(ev.error(), 0);  // singular, not an evaluation error
  }
}

TEST(SolveLinearSystem, ZeroRowIsLeftUnscaledByEquilibration) {
  // The zero row stays zero (its right-hand side is not divided by 0) and the
  // solve fails at the pivot, not through an evaluation error.
  Evaluator ev;
  SolverMatrix a = make({{2, 0, 4}, {0, 0, 7}});
  EXPECT_FALSE(solve_linear_system(a, ev));
  EXPECT_EQ(ev.error(), 0);
  EXPECT_EQ(a.at(1, 2), 7.0);
}

TEST(SolveLinearSystem, EvaluationErrorsFailTheStage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;
    int pending;  // error code already pending before the solve, 0 for none
    int code;
  } cases[] = {
      // 1 / 1e-310 overflows during equilibration.
      {"overflow", {{1e-310, 1e10}}, 0, kStatusExponentOverflow},
      {"invalid operation", {{1, nan}}, 0, kStatusArgumentError},
      {"error already pending", {{1, 1}}, kStatusDivisionByZero, kStatusDivisionByZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Evaluator ev;
    if (c.pending) ev.set_error(c.pending);
    SolverMatrix a = make(c.rows);
    EXPECT_FALSE(solve_linear_system(a, ev));
    EXPECT_EQ(ev.error(), c.code);
  }
}

TEST(SolveLinearSystem, RefusesFewerRowsThanUnknownsAndEmptyMatrices) {
  Evaluator ev;
  SolverMatrix wide = make({{1, 2, 3}});
  EXPECT_FALSE(solve_linear_system(wide, ev));
  SolverMatrix none;
  EXPECT_FALSE(solve_linear_system(none, ev));
}

TEST(SolverMatrix, IsZeroFilledAndChargedAgainstMemory) {
  Memory memory(1000);
  SolverMatrix a;
  ASSERT_TRUE(a.create(3, 4, &memory));
  EXPECT_EQ(a.last_row(), 2);
  EXPECT_EQ(a.last_column(), 3);
  EXPECT_EQ(memory.used(), SolverMatrix::kHeaderBytes + 12 * sizeof(double));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a.at(i, j), 0.0);

  // Too large for what is left: nothing is kept, the old matrix is gone too.
  EXPECT_FALSE(a.create(20, 20, &memory));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(memory.used(), 0u);

  ASSERT_TRUE(a.create(2, 2, &memory));
  a.clear();
  EXPECT_EQ(memory.used(), 0u);
  EXPECT_FALSE(a.create(0, 3, &memory));
}

}  // namespace
}  // namespace calvox
