#pragma once
// Error function and gamma function with their inverses, computed on plain
// doubles with fixed series (not the C library's erf and tgamma), so that
// results are the same on every platform.
//
// Each returns the value and an evaluation error code (eval/status.h; 0 when
// the value is good). The function handlers put these on the value stack.

#include <cstdint>

#include "eval/status.h"

namespace calvox {

struct MathResult {
  double value = 0.0;
  std::int16_t code = 0;  // evaluation error code; 0 = success
};

inline constexpr double kSqrtPi = 1.7724538509055160273;
inline constexpr double kSqrtTwoPi = 2.5066282746310002;

// erf(x): a power series summed from its last term backwards for x^2 <= 14,
// the asymptotic expansion beyond. Never fails.
double erf_series(double x);

// The x with erf(x) = y, by Newton steps: kStatusErfError when |y| >= 1,
// kStatusEvaluationError when 20 steps do not converge.
MathResult inverse_erf(double y);

// Gamma(x) for x > 0 by Stirling's series after shifting x up to at least
// 13: kStatusGammaError when x <= 0, kStatusExponentOverflow when the value
// overflows.
MathResult gamma_stirling(double x);

// The x on the rising branch with Gamma(x) = y, by secant steps on ln Gamma:
// kStatusGammaError when y <= 0.8 or the steps do not converge.
MathResult inverse_gamma(double y);

}  // namespace calvox
