#include "functions/special_math.h"

#include <cmath>
#include <limits>

#include "eval/approx.h"

namespace calvox {

namespace {

// Terms of the power series by the integer part of |x| (x^2 <= 14 keeps it
// below 4).
constexpr int kErfSeriesTerms[4] = {15, 28, 39, 53};
constexpr int kErfAsymptoticSteps = 14;
constexpr int kInverseSteps = 20;

// Beyond this |x| the asymptotic correction is far below the last bit of 1,
// and squaring x could overflow.
constexpr double kErfSaturated = 1e150;

// ln of the largest double.
constexpr double kLogLargest = 709.782712893384;

double sign_of(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

}  // namespace

double erf_series(double x) {
  const double ax = std::fabs(x);
  if (ax < 1e-6) return 2.0 * x / kSqrtPi;
  if (ax > kErfSaturated) return sign_of(x);
  const double x2 = x * x;
  const double h = 1.0 / (2.0 * x2);
  if (x2 <= 14.0) {
    // Sum of (2x^2)^n / (1*3*...*(2n+1)) for n = 0..K from the last term
    // back: B ends as the reciprocal of the last term, A as the sum over it.
    const int terms = kErfSeriesTerms[static_cast<int>(ax)];
    double a = 1.0;
    double b = 1.0;
    for (int i = terms; i >= 1; --i) {
      b = h * (2 * i + 1) * b;
      a += b;
    }
    return (2.0 * x / kSqrtPi) * std::exp(-x2) * a / b;
  }
  double c = 1.0;
  double d = 1.0;
  double e = h;
  for (int i = 0; i < kErfAsymptoticSteps; ++i) {
    d = -e * d;
    c += d;
    e += 2.0 * h;
  }
  return sign_of(x) - c * std::exp(-x2) / (x * kSqrtPi);
}

MathResult inverse_erf(double y) {
  const double ay = std::fabs(y);
  if (!(ay < 1.0)) return {0.0, kStatusErfError};
  double x0 = y;
  if (ay >= 0.8) {
    x0 = std::sqrt(-std::log((1.0 - ay) * kSqrtPi));
    if (y < 0.0) x0 = -x0;
  }
  bool converged = false;
  for (int i = 0; i < kInverseSteps; ++i) {
    const double x1 = x0 - (kSqrtPi / 2.0) * (erf_series(x0) - y) * std::exp(x0 * x0);
    if (converged) return {x1, 0};
    if (!std::isfinite(x1)) break;
    converged = approx_equal(x1, x0);
    x0 = x1;
  }
  return {0.0, kStatusEvaluationError};
}

MathResult gamma_stirling(double x) {
  if (!(x > 0.0)) return {0.0, kStatusGammaError};
  const double n = x < 13.0 ? std::ceil(13.0 - x) : 0.0;
  const double z = x + n;
  const double zz = 1.0 / (z * z);
  const double series = (420.0 - 14.0 * zz + 4.0 * zz * zz - 3.0 * zz * zz * zz) / (5040.0 * z);
  const double exponent = (z - 0.5) * std::log(z) - z + series;
  // Overflow is reported before it happens: the exponential beyond the
  // largest double, or the division by a tiny product (x near 0).
  if (exponent > kLogLargest - std::log(kSqrtTwoPi)) return {0.0, kStatusExponentOverflow};
  double g = kSqrtTwoPi * std::exp(exponent);
  if (n > 0.0) {
    double product = x;
    for (int i = 1; i < static_cast<int>(n); ++i) product *= x + i;
    if (product < 1.0 && g >= product * std::numeric_limits<double>::max())
      return {0.0, kStatusExponentOverflow};
    g /= product;
  }
  return {g, 0};
}

MathResult inverse_gamma(double y) {
  if (!(y > 0.8)) return {0.0, kStatusGammaError};
  double x = 3.0;
  if (y >= 10.0) {
    const double l = std::log(y / kSqrtTwoPi);
    x = l / std::log(l);
  }
  bool converged = false;
  for (int i = 0; i < kInverseSteps; ++i) {
    const MathResult g = gamma_stirling(x);
    const double h = x * 1e-5;
    const MathResult gh = gamma_stirling(x + h);
    if (g.code != 0 || gh.code != 0) break;
    const double slope = std::log(g.value / gh.value);
    if (slope == 0.0) break;
    const double x1 = x + h * std::log(g.value / y) / slope;
    if (converged) return {x1, 0};
    if (!std::isfinite(x1)) break;
    converged = approx_equal(x1, x);
    x = x1;
  }
  return {0.0, kStatusGammaError};
}

}  // namespace calvox
