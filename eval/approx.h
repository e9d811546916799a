#pragma once
// Approximate equality of doubles, used by every consistency check, by the
// rule equation and by the solvers' convergence tests.

namespace calvox {

inline constexpr double kRelativeTolerance = 1e-6;  // bound on |b/a - 1|
inline constexpr double kAbsoluteTolerance = 1e-6;  // at or below this a value counts as zero

// |x| <= absolute tolerance. False for NaN.
bool is_approx_zero(double x);

// a (below) and b (top) are approximately equal: both count as zero, or
// neither does and |b/a - 1| <= relative tolerance. Never raises a
// floating-point error; non-numeric operands are never equal.
bool approx_equal(double a, double b);

}  // namespace calvox
