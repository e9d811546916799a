#include "eval/shortest_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace calvox {
namespace {

// A decimal as the library's scientific text gives it: the significant
// digits (trailing zeros dropped) and the power of ten of the first one.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal library_text(double x, int precision) {
  std::vector<char> text(1000);
  const auto r = precision < 0 ? std::to_chars(text.data(), text.data() + text.size(), std::fabs(x),
                                               std::chars_format::scientific)
                               : std::to_chars(text.data(), text.data() + text.size(), std::fabs(x),
                                               std::chars_format::scientific, precision);
  Decimal d;
  const char* p = text.data();
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits += *p;
  d.point = std::stoi(std::string(p + 1, static_cast<const char*>(r.ptr)));
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

Decimal decimal_of(std::uint64_t digits, int exponent) {
  Decimal d;
  d.digits = std::to_string(digits);
  d.point = exponent + static_cast<int>(d.digits.size()) - 1;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// -1, 0, 1 as a < b, a == b, a > b, for positive decimals.
int compare(const Decimal& a, const Decimal& b) {
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  const std::size_t n = std::max(a.digits.size(), b.digits.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char ca = i < a.digits.size() ? a.digits[i] : '0';
    const char cb = i < b.digits.size() ? b.digits[i] : '0';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Doubles of every kind the digits are worked out for: random bit patterns,
// values spread evenly over the decades of the exact range and beyond,
// typed-looking decimals, quotients, powers of two (whose lower neighbour
// is nearer), powers of ten and their neighbours, and the extremes.
std::vector<double> sample_values(bool random_bits = true) {
  std::vector<double> xs = {0.0,
                            -0.0,
                            1,
                            -1,
                            0.1,
                            0.5,
                            7,
                            1000,
                            1e-300,
                            5e-324,
                            2.2250738585072014e-308,
                            std::numeric_limits<double>::max(),
                            9007199254740992.0,
                            9007199254740993.0,
                            1e16,
                            1e17,
                            99999999999999999.0,
                            1e-11,
                            9.999999999999999e-12,
                            123456789012345680000.0};
  std::mt19937_64 random(23);
  for (int i = 0; i < (random_bits ? 200000 : 0); ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) xs.push_back(x);
  }
  std::uniform_real_distribution<double> decade(-13, 19);
  for (int i = 0; i < 300000; ++i) xs.push_back(std::pow(10.0, decade(random)));
  for (int i = 1; i < 20000; ++i) {
    xs.push_back(i / 10000.0);
    xs.push_back(i * 0.001);
    xs.push_back(1.0 / i);
    xs.push_back(i / 9999.0 * 360);
    xs.push_back(-i * 1.5e-5);
  }
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    xs.push_back(p);
    xs.push_back(std::nextafter(p, 0.0));
    xs.push_back(std::nextafter(p, 1e300));
  }
  for (int e = -20; e <= 25; ++e) {
    const double p = std::pow(10.0, e);
    double x = p;
    for (int k = 0; k < 5; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 10; ++k) {
      xs.push_back(x);
      x = std::nextafter(x, 1e300);
    }
  }
  return xs;
}

// The digits are the library's shortest ones, and the side of the double
// they are on is the one its exact expansion shows.
TEST(ShortestDigits, AreTheLibrarysShortestDigits) {
  for (const double x : sample_values()) {
    ShortestDigits d;
    ASSERT_TRUE(shortest_digits(x, d)) << x;
    EXPECT_EQ(d.negative, std::signbit(x)) << x;
    EXPECT_EQ(d.count, static_cast<int>(std::to_string(d.digits).size())) << x;
    if (x == 0) {
      EXPECT_EQ(d.digits, 0u);
      EXPECT_EQ(d.exponent, 0);
      continue;
    }
    EXPECT_NE(d.digits % 10, 0u) << x;
    const Decimal got = decimal_of(d.digits, d.exponent);
    const Decimal want = library_text(x, -1);
    ASSERT_EQ(got.digits, want.digits) << x;
    ASSERT_EQ(got.point, want.point) << x;
    if (d.side != ShortestDigits::Side::kUnknown) {
      // 800 digits are the double's exact value.
      const int side = compare(got, library_text(x, 800));
      ASSERT_EQ(side, static_cast<int>(d.side)) << x;
    } else {
      EXPECT_TRUE(std::fabs(x) < 2.4e-10 || std::fabs(x) >= 1e17) << x;
    }
  }
  double inf = std::numeric_limits<double>::infinity();
  ShortestDigits d;
  EXPECT_FALSE(shortest_digits(inf, d));
  EXPECT_FALSE(shortest_digits(-inf, d));
  EXPECT_FALSE(shortest_digits(std::nan(""), d));
}

// Rounded to fewer digits, they are the double rounded to that many, and the
// value of the digits is the double that reading them gives.
TEST(ShortestDigits, RoundLikeTheDoubleItself) {
  // Not the random bit patterns, mostly outside the exact range.
  std::vector<double> xs = sample_values(false);
  // Halfway cases: the digits end in 5 just past the rounding place.
  for (int i = 1; i < 2000; ++i) {
    xs.push_back(i + 0.5);
    xs.push_back(i * 0.01 + 0.005);
    xs.push_back(0.125 * i);
    xs.push_back(1.5e-3 * i);
  }
  for (const double x : xs) {
    ShortestDigits d;
    shortest_digits(x, d);
    for (const int n : {1, 2, 5, 14, 15, 16}) {
      std::uint64_t digits;
      int exponent;
      if (!round_digits(d, n, digits, exponent)) {
        EXPECT_TRUE(d.side == ShortestDigits::Side::kUnknown || (n > 15 && n >= d.count)) << x;
        continue;
      }
      EXPECT_TRUE(digits == 0 || digits % 10 != 0) << x;
      const Decimal got = decimal_of(digits, exponent);
      const Decimal want = library_text(x, n - 1);
      ASSERT_EQ(got.digits, want.digits) << x << " to " << n;
      ASSERT_EQ(got.point, want.point) << x << " to " << n;
      double value;
      if (exact_decimal_value(d.negative, digits, exponent, value)) {
        const std::string text =
            (d.negative ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent);
        double read = 0;
        std::from_chars(text.data(), text.data() + text.size(), read);
        ASSERT_EQ(value, read) << text;
      } else {
        EXPECT_TRUE(digits >= (std::uint64_t{1} << 53) || std::abs(exponent) > 22);
      }
    }
  }
}

TEST(ShortestDigits, DecimalDigitCount) {
  EXPECT_EQ(decimal_digit_count(0), 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(decimal_digit_count(kPowersOf10[i]), i + 1);
    if (i > 0) {
      EXPECT_EQ(decimal_digit_count(kPowersOf10[i] - 1), i);
    }
  }
  EXPECT_EQ(decimal_digit_count(std::numeric_limits<std::uint64_t>::max()), 20);
}

}  // namespace
}  // namespace calvox
