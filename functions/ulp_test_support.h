#pragma once
// Accuracy checks for the function library's tests: the distance of a double
// result from a reference computed in long double, in units in the last
// place of a double.

#include <algorithm>
#include <cmath>
#include <limits>

namespace calvox::testing {

// Whether long double carries more digits than double, so that it can serve
// as the reference.
inline bool long_double_is_wider() {
  return std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits;
}

// |got - ref| in units of the spacing of doubles at ref (the subnormal
// spacing at the bottom). A reference of exactly 0 must be met exactly; a
// non-finite result is infinitely far.
inline double ulp_error(double got, long double ref) {
  constexpr double kFar = std::numeric_limits<double>::infinity();
  if (!std::isfinite(got)) return kFar;
  if (ref == 0.0L) return got == 0.0 ? 0.0 : kFar;
  int e = 0;
  std::frexp(ref, &e);  // ref = f * 2^e with f in [0.5, 1)
  const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// The larger part error of a complex result, in units in the last place of
// the larger reference part: complex operations are accurate in norm, not
// part by part.
inline double complex_ulp_error(double re, double im, long double ref_re, long double ref_im) {
  if (!std::isfinite(re) || !std::isfinite(im)) return std::numeric_limits<double>::infinity();
  const long double scale = std::max(std::fabs(ref_re), std::fabs(ref_im));
  const long double error = std::max(std::fabs(static_cast<long double>(re) - ref_re),
                                     std::fabs(static_cast<long double>(im) - ref_im));
  if (scale == 0.0L) return error == 0.0L ? 0.0 : std::numeric_limits<double>::infinity();
  int e = 0;
  std::frexp(scale, &e);
  return static_cast<double>(error / std::ldexp(1.0L, std::max(e - 53, -1074)));
}

}  // namespace calvox::testing
