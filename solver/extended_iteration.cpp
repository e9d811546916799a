/*
 * Searches for a root of m residuals in n unknowns with three iterative methods run in turn, until
 * one converges or a break is requested. run() sizes the shared arrays and divides one iteration
 * budget. Each method keeps x_ and f_ in step, solves for a step from jac_ by Householder least
 * squares, evaluates it in xt_ and ft_, and swaps that pair in when the step is accepted.
 * jacobian() overwrites xt_ and ft_, so a trial must be swapped in or given up first. keep_best()
 * tracks the lowest residual norm across the methods, which supplies the answer when none
 * converges.
 */
#include "solver/extended_iteration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "eval/approx.h"
#include "eval/status.h"

namespace calvox {

namespace {

// The finite-difference step and the step limit of the Newton iteration.
constexpr double kDifferenceStep = 1e-5;
// An unknown at zero needs an absolute limit, since ten times its magnitude would forbid it to
// move at all.
constexpr double kStepLimitAtZero = 10.0;
constexpr double kStepLimitFactor = 10.0;
// Sufficient decrease of the residual norm for a safeguarded Newton step.
constexpr double kDecrease = 1e-4;
// Trust-region and damping constants.
constexpr double kInitialRadiusFactor = 100.0;
// Used by both the dogleg and Levenberg-Marquardt: a step must deliver at least about this share
// of the reduction the linear model predicts, or the point stays where it is.
constexpr double kAcceptRatio = 1e-4;
constexpr double kLargestDamping = 1e20;
// A pivot of the least-squares factorisation below this fraction of the
// largest is raised to it.
constexpr double kPivotFloor = 1e-13;

// Serves reporting only; the methods compare points by norm_of().
double largest_of(const std::vector<double>& f) {
  double largest = 0.0;
  for (double v : f) largest = std::fmax(largest, std::fabs(v));
  return largest;
}

double norm_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return std::sqrt(s);
}

// True for an all-zero vector too, so a freshly cleared f_ passes; run() therefore asks only once
// have_best_ shows that some point was evaluated.
bool within_tolerance(const std::vector<double>& f) {
  for (double v : f)
    if (!is_approx_zero(v)) return false;
  return true;
}

}  // namespace

// `start` and `origin` must hold n values each, because they replace x_ whole, and `x` must have
// room for n.
ExtendedOutcome ExtendedIteration::run(ResidualFunction& f, std::span<const double> start,
                                       std::span<const double> origin, std::span<double> x) {
  n_ = f.unknowns();
  m_ = f.residuals();
  const auto n = static_cast<std::size_t>(n_);
  const auto m = static_cast<std::size_t>(m_);
  x_.assign(n, 0.0);
  xt_.assign(n, 0.0);
  f_.assign(m, 0.0);
  ft_.assign(m, 0.0);
  jac_.assign(m * n, 0.0);
  diag_.assign(n, 1.0);
  p_.assign(n, 0.0);
  q_.assign(n, 0.0);
  g_.assign(n, 0.0);
  // Sized for the taller system of damped_step(), which has m + n rows; gauss_newton() uses the
  // first m entries.
  work_.assign(m + n, 0.0);
  // Preset to the start, so a run in which no evaluation succeeds still hands back a defined
  // point.
  best_x_.assign(start.begin(), start.end());
  have_best_ = false;
  best_norm_ = best_largest_ = 0.0;

  ExtendedOutcome out;
  int budget = kIterationBudget;
  // Reads `budget` by reference, so a method's iterations must be deducted before this is called.
  auto finish = [&](End end, IterationStage stage) {
    out.stage = stage;
    out.iterations = kIterationBudget - budget;
    out.largest_residual = have_best_ ? best_largest_ : 0.0;
    switch (end) {
      case End::kConverged: out.reason = IterationEnd::kConverged; break;
      case End::kBreak: out.reason = IterationEnd::kBreak; break;
      case End::kBudget: out.reason = IterationEnd::kLimit; break;
      case End::kStalled: out.reason = IterationEnd::kNoProgress; break;
    }
    std::copy(best_x_.begin(), best_x_.end(), x.begin());
    if (end == End::kConverged) std::copy(x_.begin(), x_.end(), x.begin());
    return out;
  };
  // A method that stops with every residual within the tolerance has found a
  // point the polish can finish.
  auto settled = [&](End end) {
    // Tested first, so a pending break overrides whatever ending the method reported, convergence
    // included.
    if (f.stopped()) return End::kBreak;  // a direct solve was aborted
    if (end == End::kStalled && have_best_ && within_tolerance(f_)) return End::kConverged;
    return end;
  };

  x_.assign(start.begin(), start.end());
  int newton_budget = std::min(kNewtonBudget, budget);
  const int newton_start = newton_budget;
  End end = settled(safeguarded_newton(f, newton_budget));
  // The method counts its own allowance down to what it left unused; the difference is what it
  // spent.
  budget -= newton_start - newton_budget;
  if (end == End::kConverged || end == End::kBreak)
    return finish(end, IterationStage::kSafeguardedNewton);

  x_.assign(origin.begin(), origin.end());
  // The dogleg gets two fifths of what is left and Levenberg-Marquardt the remainder. If Newton
  // used all its 50 iterations, 450 remain: 180 for the dogleg and at least 270 for the last
  // method.
  int dogleg_budget = budget * 2 / 5;
  const int dogleg_start = dogleg_budget;
  end = settled(dogleg(f, dogleg_budget));
  budget -= dogleg_start - dogleg_budget;
  if (end == End::kConverged || end == End::kBreak) return finish(end, IterationStage::kDogleg);

  x_.assign(origin.begin(), origin.end());
  end = settled(levenberg_marquardt(f, budget));
  return finish(end, IterationStage::kLevenbergMarquardt);
}

// ---- Evaluations --------------------------------------------------------------

bool ExtendedIteration::evaluate(ResidualFunction& f, const std::vector<double>& x,
                                 std::vector<double>& fx) {
  // A result that is infinite or NaN counts as a failed evaluation, so it never reaches the norms
  // and ratios that steer the methods.
  if (!f.evaluate(x, fx)) return false;
  for (double v : fx)
    if (!std::isfinite(v)) return false;
  return true;
}

// Column j is (F(x + h e_j) - F(x)) / h with the Newton iteration's step h,
// or a backward difference when the forward point cannot be evaluated.
bool ExtendedIteration::jacobian(ResidualFunction& f) {
  xt_ = x_;
  for (int j = 0; j < n_; ++j) {
    const double v = x_[j];
    // The step is relative and takes the sign of v: 3 gives 3e-5, -2 gives -2e-5, and 0 gives the
    // fixed 1e-5. f_ must already hold the residuals at x_, as it is the base of each difference.
    double h = std::fabs(v) < kDifferenceStep ? kDifferenceStep : kDifferenceStep * v;
    xt_[j] = v + h;
    if (!evaluate(f, xt_, ft_)) {
      // With h negated, the division below still yields the derivative with the right sign. When
      // this side fails too, jac_ is left partly rewritten, and the callers end their method.
      h = -h;
      xt_[j] = v + h;
      if (!evaluate(f, xt_, ft_)) return false;
    }
    xt_[j] = v;
    for (int i = 0; i < m_; ++i) jac_[i * n_ + j] = (ft_[i] - f_[i]) / h;
  }
  for (double v : jac_)
    if (!std::isfinite(v)) return false;
  return true;
}

// Call after x_ and f_ have both moved to the new point. On equal norms the earlier point stays,
// and best_largest_ belongs to the point with the lowest norm, which need not have the smallest
// largest residual.
void ExtendedIteration::keep_best() {
  const double norm = norm_of(f_);
  if (have_best_ && norm >= best_norm_) return;
  have_best_ = true;
  best_norm_ = norm;
  best_largest_ = largest_of(f_);
  best_x_ = x_;
}

// The convergence test of the Newton iteration: every residual within the
// tolerance, and the step just taken left every unknown approximately where
// it was.
bool ExtendedIteration::done(const std::vector<double>& step) const {
  // Small residuals alone are not enough: near a double root x * x is tiny while x is still moving
  // noticeably. The previous point is rebuilt as x_ - step, so x_ must already include the step.
  if (!within_tolerance(f_)) return false;
  for (int j = 0; j < n_; ++j)
    if (!approx_equal(x_[j], x_[j] - step[j])) return false;
  return true;
}

void ExtendedIteration::update_scaling() {
  for (int j = 0; j < n_; ++j) {
    double s = 0.0;
    for (int i = 0; i < m_; ++i) s += jac_[i * n_ + j] * jac_[i * n_ + j];
    // The scale of a column only grows within a method, so a column that shrinks for a while does
    // not suddenly permit huge steps; start_scaled() clears it between methods.
    diag_[j] = std::fmax(diag_[j], std::sqrt(s));
  }
}

double ExtendedIteration::scaled_norm(const std::vector<double>& v) const {
  double s = 0.0;
  for (int j = 0; j < n_; ++j) s += diag_[j] * v[j] * diag_[j] * v[j];
  return std::sqrt(s);
}

// Uses f_ and jac_ as they were when the step was computed, so it has to run before the swap and
// before Broyden's update.
double ExtendedIteration::linear_norm(const std::vector<double>& p) {
  double s = 0.0;
  for (int i = 0; i < m_; ++i) {
    double r = f_[i];
    for (int j = 0; j < n_; ++j) r += jac_[i * n_ + j] * p[j];
    s += r * r;
  }
  return std::sqrt(s);
}

// ---- Least squares ------------------------------------------------------------

namespace {

// Solves min || A p - b || for A (rows x n, rows >= n, row-major, destroyed)
// by Householder reflections; b is destroyed, v is work of `rows` values.
void least_squares(std::vector<double>& a, std::vector<double>& b, int rows, int n,
                   std::vector<double>& v, std::vector<double>& p) {
  for (int k = 0; k < n; ++k) {
    double norm = 0.0;
    for (int i = k; i < rows; ++i) norm += a[i * n + k] * a[i * n + k];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    // The sign opposite to the pivot makes the subtraction below add magnitudes, which avoids
    // cancellation. For the column (3, 4) the norm is 5, alpha is -5, v is (8, 4) and vv is 80;
    // the reflection gives (-5, 0).
    const double alpha = a[k * n + k] > 0.0 ? -norm : norm;
    double vv = 0.0;
    for (int i = k; i < rows; ++i) {
      v[i] = a[i * n + k];
      if (i == k) v[i] -= alpha;
      vv += v[i] * v[i];
    }
    if (vv == 0.0) continue;
    for (int j = k + 1; j < n; ++j) {
      double s = 0.0;
      for (int i = k; i < rows; ++i) s += v[i] * a[i * n + j];
      s = 2.0 * s / vv;
      for (int i = k; i < rows; ++i) a[i * n + j] -= s * v[i];
    }
    double s = 0.0;
    for (int i = k; i < rows; ++i) s += v[i] * b[i];
    s = 2.0 * s / vv;
    for (int i = k; i < rows; ++i) b[i] -= s * v[i];
    a[k * n + k] = alpha;
    for (int i = k + 1; i < rows; ++i) a[i * n + k] = 0.0;
  }
  double largest = 0.0;
  for (int k = 0; k < n; ++k) largest = std::fmax(largest, std::fabs(a[k * n + k]));
  const double floor = largest * kPivotFloor;
  for (int k = n - 1; k >= 0; --k) {
    // A zero matrix offers no direction, and its floor would be zero as well, so the step is zero
    // instead of a division by zero.
    if (largest == 0.0) {
      p[k] = 0.0;
      continue;
    }
    double s = b[k];
    for (int j = k + 1; j < n; ++j) s -= a[k * n + j] * p[j];
    double r = a[k * n + k];
    // With a largest pivot of 10, a pivot of 0 becomes 1e-12. The step may then be enormous; the
    // callers' step limit or trust radius cuts it down.
    if (std::fabs(r) < floor) r = r < 0.0 ? -floor : floor;
    p[k] = s / r;
  }
}

}  // namespace

void ExtendedIteration::gauss_newton(std::vector<double>& p) {
  // Factorises a copy, because the dogleg still needs jac_ for the gradient, the predicted norm
  // and Broyden's update.
  qr_ = jac_;
  rhs_.assign(f_.begin(), f_.end());
  for (double& r : rhs_) r = -r;
  least_squares(qr_, rhs_, m_, n_, work_, p);
}

void ExtendedIteration::damped_step(double lambda, std::vector<double>& p) {
  const int rows = m_ + n_;
  qr_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n_), 0.0);
  std::copy(jac_.begin(), jac_.end(), qr_.begin());
  const double root = std::sqrt(lambda);
  // These n extra rows, with zeros on the right-hand side, penalise the scaled step length. With
  // lambda and diag_ positive they give the matrix full rank even where J lacks it, and stacking
  // avoids forming J^T J, which would square the condition number.
  for (int j = 0; j < n_; ++j) qr_[(m_ + j) * n_ + j] = root * diag_[j];
  rhs_.assign(static_cast<std::size_t>(rows), 0.0);
  for (int i = 0; i < m_; ++i) rhs_[i] = -f_[i];
  least_squares(qr_, rhs_, rows, n_, work_, p);
}

// ---- Safeguarded Newton -------------------------------------------------------

ExtendedIteration::End ExtendedIteration::safeguarded_newton(ResidualFunction& f, int& budget) {
  if (!evaluate(f, x_, f_)) return End::kStalled;
  keep_best();
  for (;;) {
    if (f.stopped()) return End::kBreak;
    if (budget <= 0) return End::kBudget;
    --budget;
    f.iterated(largest_of(f_));
    if (!jacobian(f)) return End::kStalled;
    gauss_newton(p_);
    // The Newton step limit, applied to the whole step so that it keeps its
    // direction.
    double t = 1.0;
    // The unknown that exceeds its limit by the largest factor decides. At x = 2 a step of 50
    // meets the limit 20, so t becomes 0.4.
    for (int j = 0; j < n_; ++j) {
      const double d = std::fabs(p_[j]);
      const double limit = std::fabs(x_[j]) <= kAbsoluteTolerance
                               ? kStepLimitAtZero
                               : kStepLimitFactor * std::fabs(x_[j]);
      if (d > limit) t = std::fmin(t, limit / d);
    }
    const double norm = norm_of(f_);
    bool accepted = false;
    // Up to 31 lengths are tried, down to 2^-30 of the limited step. At an exact root the step is
    // zero and 0 <= 0 accepts it, so done() can confirm the root.
    for (int h = 0; h <= kHalvings && !accepted; ++h, t *= 0.5) {
      if (f.stopped()) return End::kBreak;
      for (int j = 0; j < n_; ++j) xt_[j] = x_[j] + t * p_[j];
      if (evaluate(f, xt_, ft_) && norm_of(ft_) <= (1.0 - kDecrease * t) * norm) {
        accepted = true;
        // Records the shortened step, not p_, because done() subtracts it to recover the previous
        // point.
        for (int j = 0; j < n_; ++j) q_[j] = t * p_[j];
      }
    }
    if (!accepted) return End::kStalled;
    x_.swap(xt_);
    f_.swap(ft_);
    keep_best();
    if (done(q_)) return End::kConverged;
  }
}

// ---- Dogleg -------------------------------------------------------------------

bool ExtendedIteration::start_scaled(ResidualFunction& f) {
  if (!evaluate(f, x_, f_)) return false;
  keep_best();
  if (!jacobian(f)) return false;
  std::fill(diag_.begin(), diag_.end(), 0.0);
  update_scaling();
  // The dogleg divides by the squares of these scales.
  for (double& d : diag_)
    if (d == 0.0) d = 1.0;
  return true;
}

ExtendedIteration::End ExtendedIteration::dogleg(ResidualFunction& f, int& budget) {
  if (!start_scaled(f)) return End::kStalled;
  double radius = kInitialRadiusFactor * scaled_norm(x_);
  if (radius == 0.0) radius = kInitialRadiusFactor;
  bool first = true;
  int failures = 0;
  int successes = 0;
  int slow = 0;
  for (;;) {
    if (f.stopped()) return End::kBreak;
    if (budget <= 0) return End::kBudget;
    --budget;
    f.iterated(largest_of(f_));

    // The dogleg step within the trust radius.
    gauss_newton(p_);
    if (scaled_norm(p_) > radius) {
      // Steepest descent in the scaled variables: g = J^T F, direction -D^-2 g.
      double gg = 0.0;
      for (int j = 0; j < n_; ++j) {
        double s = 0.0;
        for (int i = 0; i < m_; ++i) s += jac_[i * n_ + j] * f_[i];
        // With this direction, gg / jg below is the multiple that minimises the norm of F + alpha
        // J g_.
        g_[j] = -s / (diag_[j] * diag_[j]);
        gg += s * s / (diag_[j] * diag_[j]);
      }
      double jg = 0.0;
      for (int i = 0; i < m_; ++i) {
        double s = 0.0;
        for (int j = 0; j < n_; ++j) s += jac_[i * n_ + j] * g_[j];
        jg += s * s;
      }
      const double g_norm = scaled_norm(g_);
      // No usable descent direction: fall back to the Gauss-Newton step cut to the radius.
      if (jg == 0.0 || g_norm == 0.0) {
        const double shrink = radius / scaled_norm(p_);
        for (double& v : p_) v *= shrink;
      } else {
        const double alpha = gg / jg;
        for (int j = 0; j < n_; ++j) q_[j] = alpha * g_[j];  // the Cauchy point
        if (scaled_norm(q_) >= radius) {
          const double shrink = radius / g_norm;
          for (int j = 0; j < n_; ++j) p_[j] = shrink * g_[j];
        } else {
          // From the Cauchy point towards the Gauss-Newton point, to the radius.
          double a = 0.0, b = 0.0, c = -radius * radius;
          for (int j = 0; j < n_; ++j) {
            const double dc = diag_[j] * q_[j];
            const double dd = diag_[j] * (p_[j] - q_[j]);
            a += dd * dd;
            b += 2.0 * dc * dd;
            c += dc * dc;
          }
          // The Cauchy point lies inside the radius and the Gauss-Newton point outside, so c is
          // negative and the positive root falls between 0 and 1. In one scaled variable with q =
          // 1, p = 5 and radius 3: a = 16, b = 8, c = -8, tau = 0.5, and the step is 3.
          const double tau =
              a == 0.0 ? 0.0 : (-b + std::sqrt(std::fmax(0.0, b * b - 4.0 * a * c))) / (2.0 * a);
          for (int j = 0; j < n_; ++j) p_[j] = q_[j] + tau * (p_[j] - q_[j]);
        }
      }
    }
    const double step_norm = scaled_norm(p_);
    if (first) radius = std::fmin(radius, step_norm);
    first = false;

    for (int j = 0; j < n_; ++j) xt_[j] = x_[j] + p_[j];
    const bool ok = evaluate(f, xt_, ft_);
    const double norm = norm_of(f_);
    double ratio = -1.0;
    double actual = -1.0;
    if (norm == 0.0) return End::kConverged;
    if (ok) {
      const double linear = linear_norm(p_) / norm;
      const double predicted = 1.0 - linear * linear;
      const double trial = norm_of(ft_) / norm;
      actual = 1.0 - trial * trial;
      // Both reductions are relative to the squared norm. From norm 10, a predicted 5 and a
      // measured 6 give 0.75 and 0.64, a ratio of about 0.85. A failed evaluation keeps -1 and is
      // handled as a bad step.
      ratio = predicted > 0.0 ? actual / predicted : (actual > 0.0 ? 1.0 : -1.0);
    }
    if (ratio < 0.1) {
      // Measured from the shorter of the two, since halving a radius far beyond the step could
      // leave the same step to be tried again.
      radius = 0.5 * std::fmin(radius, step_norm);
      ++failures;
      successes = 0;
    } else {
      failures = 0;
      ++successes;
      if (ratio >= 0.5 || successes > 1) radius = std::fmax(radius, 2.0 * step_norm);
      // A nearly exact prediction sets the radius outright, which can also lower it.
      if (std::fabs(ratio - 1.0) <= 0.1) radius = 2.0 * step_norm;
    }
    if (ok) {
      // Broyden's update, in the scaled variables: J += (dF - J p) (D^2 p)^T / (p^T D^2 p).
      double pp = 0.0;
      // Learns from rejected trials too, and makes J p equal the observed change in F. It must
      // precede the swap, while f_ is still the old residuals.
      for (int j = 0; j < n_; ++j) pp += diag_[j] * diag_[j] * p_[j] * p_[j];
      if (pp > 0.0)
        for (int i = 0; i < m_; ++i) {
          double r = ft_[i] - f_[i];
          for (int j = 0; j < n_; ++j) r -= jac_[i * n_ + j] * p_[j];
          r /= pp;
          for (int j = 0; j < n_; ++j) jac_[i * n_ + j] += r * diag_[j] * diag_[j] * p_[j];
        }
    }
    // A ratio between 1e-4 and 0.1 moves the point although the radius was just reduced.
    if (ratio >= kAcceptRatio) {
      x_.swap(xt_);
      f_.swap(ft_);
      keep_best();
      if (done(p_)) return End::kConverged;
      slow = actual < 1e-3 ? slow + 1 : 0;
    }
    // A fresh finite-difference Jacobian after two failures in a row or slow
    // progress.
    if (failures >= 2 || slow >= 5) {
      if (!jacobian(f)) return End::kStalled;
      update_scaling();
      failures = slow = 0;
    }
    // Steps this short hardly change x_ in double precision; the tiny addend keeps the bound above
    // zero at x = 0.
    if (radius <= 1e-15 * (scaled_norm(x_) + 1e-300)) return End::kStalled;
  }
}

// ---- Levenberg-Marquardt ------------------------------------------------------

ExtendedIteration::End ExtendedIteration::levenberg_marquardt(ResidualFunction& f, int& budget) {
  if (!start_scaled(f)) return End::kStalled;
  double lambda = 1e-3;
  double growth = 2.0;
  for (;;) {
    if (f.stopped()) return End::kBreak;
    if (budget <= 0) return End::kBudget;
    --budget;
    f.iterated(largest_of(f_));
    damped_step(lambda, p_);
    for (int j = 0; j < n_; ++j) xt_[j] = x_[j] + p_[j];
    const bool ok = evaluate(f, xt_, ft_);
    const double norm = norm_of(f_);
    if (norm == 0.0) return End::kConverged;
    double ratio = -1.0;
    if (ok) {
      const double linear = linear_norm(p_);
      const double predicted = norm * norm - linear * linear;
      const double trial = norm_of(ft_);
      const double actual = norm * norm - trial * trial;
      ratio = predicted > 0.0 ? actual / predicted : -1.0;
    }
    if (ratio > kAcceptRatio) {
      x_.swap(xt_);
      f_.swap(ft_);
      keep_best();
      if (done(p_)) return End::kConverged;
      const double r = 2.0 * ratio - 1.0;
      // A ratio of 1 divides lambda by 3, 0.5 leaves it alone, and 0.1 multiplies it by about
      // 1.51.
      lambda *= std::fmax(1.0 / 3.0, 1.0 - r * r * r);
      growth = 2.0;
      if (!jacobian(f)) return End::kStalled;
      update_scaling();
    } else {
      // Rejections in a row multiply lambda by 2, 4, 8 and so on, so from 1e-3 the twelfth passes
      // the limit. The Jacobian is kept, as x_ has not moved.
      lambda *= growth;
      growth *= 2.0;
      if (lambda > kLargestDamping) return End::kStalled;
    }
  }
}

}  // namespace calvox
