/*
 * Runs the three methods on small systems with known answers and checks the reason for ending, the
 * residual and the point, and in some tests the stage. Each system is a Function, which wraps a
 * lambda, can refuse points outside a domain, and counts its calls. The helper run() passes one
 * point as both start and origin, so the later methods begin again where the first one did. The
 * break test depends on iterated() advancing the counter that stopped() reads.
 */
#include "solver/extended_iteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace calvox {
namespace {

// A residual function given by a lambda; evaluations outside `domain` fail.
struct Function : ResidualFunction {
  using F = std::function<void(const std::vector<double>&, std::vector<double>&)>;
  using Domain = std::function<bool(const std::vector<double>&)>;
  // Without a domain, every point can be evaluated.
  Function(int n, int m, F fn, Domain dom = nullptr)
      : n_(n), m_(m), f(std::move(fn)), domain(std::move(dom)) {}

  int unknowns() const override { return n_; }
  int residuals() const override { return m_; }
  bool evaluate(std::span<const double> x, std::span<double> out) override {
    ++evaluations;
    std::vector<double> xv(x.begin(), x.end()), fv(static_cast<std::size_t>(m_));
    // A refused point leaves `out` untouched but is still counted as an evaluation.
    if (domain && !domain(xv)) return false;
    f(xv, fv);
    std::copy(fv.begin(), fv.end(), out.begin());
    return true;
  }
  // Negative means no break. Once true it stays true, because the counter never falls, so a break
  // seen inside a method is still visible when run() checks again.
  bool stopped() override { return break_after >= 0 && iterations >= break_after; }
  void iterated(double) override { ++iterations; }

  int n_, m_;
  F f;
  Domain domain;
  int evaluations = 0;
  int iterations = 0;
  int break_after = -1;
};

// At the start (-1.2, 1) the residuals are -4.4 and 2.2.
Function rosenbrock() {
  return Function(2, 2, [](const auto& x, auto& f) {
    f[0] = 10 * (x[1] - x[0] * x[0]);
    f[1] = 1 - x[0];
  });
}

// The two squared residuals have zero derivatives at the root. A residual of 1e-6 in f[2] still
// allows x[1] - 2 * x[2] to be 1e-3, hence the loose accuracy in the test.
Function powell_singular() {
  return Function(4, 4, [](const auto& x, auto& f) {
    f[0] = x[0] + 10 * x[1];
    f[1] = std::sqrt(5.0) * (x[2] - x[3]);
    f[2] = (x[1] - 2 * x[2]) * (x[1] - 2 * x[2]);
    f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
  });
}

Function helical_valley() {
  return Function(3, 3, [](const auto& x, auto& f) {
    // The angle as a fraction of a turn. It jumps on the negative x[0] axis, where both starts
    // lie: at (-1, 0, 0) theta is 0.5 and f[0] is -50. The forward difference from x[1] = 0 is
    // positive and stays on that side of the jump.
    const double theta = std::atan2(x[1], x[0]) / (2 * M_PI);
    f[0] = 10 * (x[2] - 10 * theta);
    f[1] = 10 * (std::hypot(x[0], x[1]) - 1);
    f[2] = x[2];
  });
}

// Three residuals in two unknowns with the root (1, 2).
Function overdetermined() {
  // (-1, -2) also makes all three residuals zero, so reaching (1, 2) depends on the start.
  return Function(2, 3, [](const auto& x, auto& f) {
    f[0] = x[0] * x[0] - 1;
    f[1] = x[1] - 2 * x[0];
    f[2] = x[0] * x[1] - 2;
  });
}

ExtendedOutcome run(Function& f, const std::vector<double>& start, std::vector<double>& x) {
  ExtendedIteration it;
  x.assign(start.size(), 0.0);
  return it.run(f, start, start, x);
}

TEST(ExtendedIteration, SolvesTheClassicProblemsFromFarStarts) {
  const struct {
    const char* what;
    Function f;
    std::vector<double> start;
    std::vector<double> root;
    double accuracy;
  } cases[] = {
      {"Rosenbrock from x0", rosenbrock(), {-1.2, 1}, {1, 1}, 1e-6},
      {"Rosenbrock from 10 x0", rosenbrock(), {-12, 10}, {1, 1}, 1e-6},
      // The Jacobian is singular at the root: convergence is only linear.
      {"Powell's singular function from 10 x0",
       powell_singular(),
       {30, -10, 0, 10},
       {0, 0, 0, 0},
       1e-2},
      {"helical valley from x0", helical_valley(), {-1, 0, 0}, {1, 0, 0}, 1e-6},
      {"helical valley from 10 x0", helical_valley(), {-10, 0, 0}, {1, 0, 0}, 1e-6},
      {"three residuals, two unknowns", overdetermined(), {5, -3}, {1, 2}, 1e-6},
  };
  // Copies each case, since the array is const while a run changes the counters of its Function.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x;
    const ExtendedOutcome out = run(c.f, c.start, x);
    EXPECT_EQ(out.reason, IterationEnd::kConverged);
    EXPECT_LE(out.largest_residual, 1e-6);
    EXPECT_LE(out.iterations, ExtendedIteration::kIterationBudget);
    for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.root[j], c.accuracy) << j;
  }
}

TEST(ExtendedIteration, NoRootEndsWithoutProgressAtTheBestPoint) {
  // x^2 + 1 has its least value 1 at x = 0.
  Function f(1, 1, [](const auto& x, auto& r) { r[0] = x[0] * x[0] + 1; });
  std::vector<double> x;
  const ExtendedOutcome out = run(f, {3}, x);
  EXPECT_NE(out.reason, IterationEnd::kConverged);
  EXPECT_NEAR(out.largest_residual, 1.0, 1e-6);
  // Matches the tolerance above: an x of 1e-3 raises the residual by 1e-6.
  EXPECT_NEAR(x[0], 0.0, 1e-3);
  EXPECT_EQ(out.stage, IterationStage::kLevenbergMarquardt);  // every method was tried
}

TEST(ExtendedIteration, StepsThatLeaveTheDomainAreShortened) {
  // sqrt(x) = 0.1 from x = 5: the full Newton step lands at a negative x.
  Function f(
      1, 1, [](const auto& x, auto& r) { r[0] = std::sqrt(x[0]) - 0.1; },
      [](const auto& x) { return x[0] >= 0; });
  std::vector<double> x;
  // The full step is about -9.55 and would land near -4.55, which the domain refuses; half of it
  // lands near 0.22 and lowers the residual.
  const ExtendedOutcome out = run(f, {5}, x);
  EXPECT_EQ(out.reason, IterationEnd::kConverged);
  EXPECT_EQ(out.stage, IterationStage::kSafeguardedNewton);
  EXPECT_NEAR(x[0], 0.01, 1e-8);
}

TEST(ExtendedIteration, AStartThatCannotBeEvaluatedGetsNowhere) {
  Function f(
      1, 1, [](const auto& x, auto& r) { r[0] = x[0] - 1; }, [](const auto&) { return false; });
  std::vector<double> x;
  const ExtendedOutcome out = run(f, {5}, x);
  EXPECT_EQ(out.reason, IterationEnd::kNoProgress);
  // Each method fails at its first evaluation, before it takes anything from its budget.
  EXPECT_EQ(out.iterations, 0);
  EXPECT_EQ(x[0], 5.0);  // the start, as nothing better was found
}

TEST(ExtendedIteration, TheBreakKeyStopsEveryMethod) {
  // 0 breaks before the first iteration, 3 during Newton, and 60 and 120 lie beyond the 50
  // iterations Newton may use.
  for (int after : {0, 3, 60, 120}) {
    SCOPED_TRACE(after);
    Function f(1, 1, [](const auto& x, auto& r) { r[0] = x[0] * x[0] + 1; });
    f.break_after = after;
    std::vector<double> x;
    const ExtendedOutcome out = run(f, {3}, x);
    EXPECT_EQ(out.reason, IterationEnd::kBreak);
    // Exact, because stopped() is polled before iterated() in each pass.
    EXPECT_EQ(f.iterations, after);
  }
}

}  // namespace
}  // namespace calvox
