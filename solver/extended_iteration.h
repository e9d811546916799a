#pragma once
// Globally convergent methods for a system of m residuals in n unknowns
// (m >= n), for the extended iteration of the Iterative Solver: where its
// Newton iteration stops without a solution, these go on from the same
// residuals and the same finite-difference Jacobian.
//
// In order, within one budget of iterations:
//  1. safeguarded Newton from the point where Newton stopped: the Newton step
//     (the same elimination and step limit), shortened by halving until the
//     residual norm falls and the evaluation succeeds;
//  2. from the original guesses, a trust-region dogleg: Gauss-Newton step
//     and scaled steepest descent combined within a trust radius measured in
//     variables scaled by the Jacobian's column norms, the Jacobian updated
//     by Broyden's rank-one formula between finite-difference evaluations;
//  3. from the original guesses, Levenberg-Marquardt with the same scaling.
// A method succeeds when every residual is within the absolute tolerance and
// its last step left the unknowns approximately unchanged (or it can move no
// further). The caller then polishes the point with Newton steps.
//
// How others use it
// -----------------
// Implement ResidualFunction over the model (every evaluation a direct
// solve), keep one ExtendedIteration (its work arrays keep their capacity
// from run to run) and call run().

#include <span>
#include <vector>

#include "solver/iteration_report.h"

namespace calvox {

class ResidualFunction {
 public:
  virtual int unknowns() const = 0;
  virtual int residuals() const = 0;
  // F(x) into f; false when the evaluation failed (a rule failed, a residual
  // was left unknown or is not a finite number).
  virtual bool evaluate(std::span<const double> x, std::span<double> f) = 0;
  // True when the break key is pending; polled at the top of every iteration.
  virtual bool stopped() = 0;
  // Called at every iteration with the largest residual at the current point.
  virtual void iterated(double largest_residual) = 0;

 protected:
  ~ResidualFunction() = default;
};

struct ExtendedOutcome {
  IterationStage stage = IterationStage::kNone;  // the method running at the end
  IterationEnd reason = IterationEnd::kNotRun;   // kConverged, kNoProgress, kLimit or kBreak
  int iterations = 0;
  double largest_residual = 0.0;  // at the best point reached
};

class ExtendedIteration {
 public:
  // Iterations of all three methods together.
  static constexpr int kIterationBudget = 500;
  static constexpr int kNewtonBudget = 50;
  // Step halvings tried before a safeguarded Newton step is given up.
  static constexpr int kHalvings = 30;

  // Runs the methods: safeguarded Newton from `start`, then the dogleg and
  // Levenberg-Marquardt from `origin`. On kConverged `x` (n values) holds the
  // point found; otherwise the best point reached.
  ExtendedOutcome run(ResidualFunction& f, std::span<const double> start,
                      std::span<const double> origin, std::span<double> x);

 private:
  enum class End { kConverged, kStalled, kBudget, kBreak };

  End safeguarded_newton(ResidualFunction& f, int& budget);
  // The residuals and Jacobian at x_, the column scaling from it (a zero
  // column scaled by 1): how the dogleg and Levenberg-Marquardt start.
  bool start_scaled(ResidualFunction& f);
  End dogleg(ResidualFunction& f, int& budget);
  End levenberg_marquardt(ResidualFunction& f, int& budget);

  bool evaluate(ResidualFunction& f, const std::vector<double>& x, std::vector<double>& fx);
  bool jacobian(ResidualFunction& f);
  void keep_best();
  bool done(const std::vector<double>& step) const;
  // Least squares J p = -F with the current Jacobian, by Householder QR; tiny
  // pivots are raised to a floor so a rank-deficient J still gives a step.
  void gauss_newton(std::vector<double>& p);
  // (J^T J + lambda D^2) p = -J^T F by QR of J stacked on sqrt(lambda) D.
  void damped_step(double lambda, std::vector<double>& p);
  // || F + J p ||
  double linear_norm(const std::vector<double>& p);
  double scaled_norm(const std::vector<double>& v) const;
  void update_scaling();

  int n_ = 0;
  int m_ = 0;
  std::vector<double> x_, f_;    // the current point and its residuals
  std::vector<double> xt_, ft_;  // a trial point
  std::vector<double> jac_;      // m x n, row-major
  std::vector<double> diag_;     // scaling: the Jacobian's column norms
  std::vector<double> p_, q_, g_, work_;
  std::vector<double> qr_;  // the matrix being factorised
  std::vector<double> rhs_;
  std::vector<double> best_x_;
  double best_norm_ = 0.0;
  double best_largest_ = 0.0;
  bool have_best_ = false;
};

}  // namespace calvox
