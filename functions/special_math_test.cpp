/*
 * Tests the error and gamma functions against the C library, and their inverses by a round trip
 * through the forward functions. A round trip cannot show an error that both directions share, so
 * the inverse tests also check a known value each.
 */
#include "functions/special_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "eval/approx.h"

namespace calvox {
namespace {

TEST(SpecialMath, ErfAgreesWithLibraryOverSweep) {
  // Covers the tiny-argument form, all four series term counts, the
  // switch to the asymptotic form near 3.74 and the saturated tail.
  for (double x = -8.0; x <= 8.0; x += 0.0625) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(approx_equal(std::erf(x), erf_series(x))) << erf_series(x);
  }
  // Both sides of two switches: 9.99e-7 takes the linear form and 1.0e-6 the series; 3.7416
  // squares to 13.9996 and stays in the series, 3.7417 to 14.0003 and does not.
  for (double x : {1e-7, -3e-7, 9.99e-7, 1.0e-6, 3.7416, 3.7417, 1e20, -1e300}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(approx_equal(std::erf(x), erf_series(x))) << erf_series(x);
  }
  EXPECT_EQ(0.0, erf_series(0.0));
}

TEST(SpecialMath, InverseErfComposesWithErf) {
  // Runs up to about 0.999, so both starting guesses are used: y itself, and the logarithmic one
  // from |y| = 0.8.
  for (double y = -0.999; y < 1.0; y += 0.037) {
    SCOPED_TRACE(y);
    const MathResult r = inverse_erf(y);
    ASSERT_EQ(0, r.code);
    EXPECT_TRUE(approx_equal(y, erf_series(r.value)));
  }
  const MathResult half = inverse_erf(0.5);
  ASSERT_EQ(0, half.code);
  EXPECT_NEAR(0.476936, half.value, 1e-6);
}

TEST(SpecialMath, InverseErfFailures) {
  struct Case {
    double y;
    std::int16_t code;
  };
  // NaN ends here too, because it fails the test ay < 1.0.
  for (const Case c : {Case{1.0, kStatusErfError}, Case{-1.0, kStatusErfError},
                       Case{2.5, kStatusErfError}, Case{std::nan(""), kStatusErfError}}) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(c.code, inverse_erf(c.y).code);
  }
}

TEST(SpecialMath, GammaAgreesWithLibraryOverSweep) {
  for (double x = 0.01; x < 170.0; x *= 1.07) {
    SCOPED_TRACE(x);
    const MathResult g = gamma_stirling(x);
    ASSERT_EQ(0, g.code);
    EXPECT_TRUE(approx_equal(std::tgamma(x), g.value)) << g.value;
  }
  EXPECT_TRUE(approx_equal(24.0, gamma_stirling(5.0).value));
  EXPECT_TRUE(approx_equal(kSqrtPi, gamma_stirling(0.5).value));
}

TEST(SpecialMath, GammaFailures) {
  struct Case {
    double x;
    std::int16_t code;
  };
  // 1e-310 is shifted up by 13, so about 12! is divided by 1e-310 * 12!; the quotient 1e310 is
  // past the largest double.
  for (const Case c :
       {Case{0.0, kStatusGammaError}, Case{-1.0, kStatusGammaError}, Case{-0.5, kStatusGammaError},
        Case{std::nan(""), kStatusGammaError}, Case{172.0, kStatusExponentOverflow},
        Case{1e-310, kStatusExponentOverflow}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.code, gamma_stirling(c.x).code);
  }
}

TEST(SpecialMath, InverseGammaFindsRisingBranch) {
  // Gamma has its minimum near x = 1.46, so starting at 1.6 stays on the rising branch.
  for (double x = 1.6; x < 60.0; x *= 1.3) {
    SCOPED_TRACE(x);
    const double y = gamma_stirling(x).value;
    const MathResult r = inverse_gamma(y);
    ASSERT_EQ(0, r.code);
    EXPECT_TRUE(approx_equal(x, r.value)) << r.value;
  }
  const MathResult five = inverse_gamma(24.0);
  ASSERT_EQ(0, five.code);
  EXPECT_TRUE(approx_equal(5.0, five.value));
  EXPECT_EQ(kStatusGammaError, inverse_gamma(0.8).code);
  EXPECT_EQ(kStatusGammaError, inverse_gamma(-3.0).code);
}

}  // namespace
}  // namespace calvox
