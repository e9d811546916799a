#pragma once
// Approximate equality of doubles, used by every consistency check, by the
// rule equation and by the solvers' convergence tests.

#include <cmath>

#include "eval/value.h"

namespace calvox {

inline constexpr double kRelativeTolerance = 1e-6;  // bound on |b/a - 1|
inline constexpr double kAbsoluteTolerance = 1e-6;  // at or below this a value counts as zero

// |x| <= absolute tolerance. False for NaN.
inline bool is_approx_zero(double x) { return std::fabs(x) <= kAbsoluteTolerance; }

// a (below) and b (top) are approximately equal: both count as zero, or
// neither does and |b/a - 1| <= relative tolerance. Never raises a
// floating-point error; non-numeric operands are never equal.
inline bool approx_equal(double a, double b) {
  if (is_non_numeric(a) || is_non_numeric(b)) return false;
  const bool a_zero = is_approx_zero(a);
  if (is_approx_zero(b)) return a_zero;
  if (a_zero) return false;
  // a is at least 1e-6 in magnitude and b finite, so b / a can overflow only
  // to infinity, which compares as not equal without harm.
  return std::fabs(b / a - 1.0) <= kRelativeTolerance;
}

}  // namespace calvox
