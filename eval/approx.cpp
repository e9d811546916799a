#include "eval/approx.h"

#include <cmath>

#include "eval/value.h"

namespace calvox {

bool is_approx_zero(double x) { return std::fabs(x) <= kAbsoluteTolerance; }

bool approx_equal(double a, double b) {
  if (is_non_numeric(a) || is_non_numeric(b)) return false;
  const bool a_zero = is_approx_zero(a);
  if (is_approx_zero(b)) return a_zero;
  if (a_zero) return false;
  // a is at least 1e-6 in magnitude and b finite, so b / a can overflow only
  // to infinity, which compares as not equal without harm.
  return std::fabs(b / a - 1.0) <= kRelativeTolerance;
}

}  // namespace calvox
