/*
 * Checks approximate equality against a table of operand pairs, and the zero test against values
 * at and just beyond its bound.
 */
#include "eval/approx.h"

#include <gtest/gtest.h>

#include <limits>

namespace calvox {
namespace {

TEST(Approx, EqualityPairs) {
  const struct {
    // The first operand is the divisor: 1.0 with 1.000002 gives |b/a - 1| of about 2e-6, above the
    // 1e-6 bound.
    double a, b;
    bool equal;
  } cases[] = {
      {1e-7, -1e-7, true},  // both count as zero
      {1e-7, 1e-5, false},
      {1e-5, 1e-7, false},
      {0.0, 1e-6, true},  // the bound itself counts as zero
      {1000000.0, 1000000.9, true},
      {1.0, 1.000002, false},
      {1.0, 1.0000009, true},
      {-3.0, 3.0, false},
      {-2.0, -2.0000001, true},
      {1e300, 1e300 * (1 + 1e-7), true},
      {1e-300, 1e300, false},  // a is zero, b is not
      {1e300, -1e300, false},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, false},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(approx_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Approx, Zero) {
  EXPECT_TRUE(is_approx_zero(0.0));
  EXPECT_TRUE(is_approx_zero(-1e-6));
  EXPECT_FALSE(is_approx_zero(1.1e-6));
  // Ordered comparisons with NaN are false, so it never counts as zero.
  EXPECT_FALSE(is_approx_zero(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace calvox
