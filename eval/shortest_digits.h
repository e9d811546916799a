#pragma once
// The shortest decimal digits of a double: the fewest significant digits
// that read back as exactly that double, the one nearest to it among them
// (ties to even), as std::to_chars writes them; and those digits rounded to
// fewer, as the double itself would round, without going through text.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace calvox {

// 10^0 .. 10^19.
// clang-format off
inline constexpr std::uint64_t kPowersOf10[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL};
// clang-format on

// 5^0 .. 5^27, the powers of five below 2^63.
inline constexpr auto kPowersOf5 = [] {
  std::array<std::uint64_t, 28> powers{};
  std::uint64_t r = 1;
  for (std::uint64_t& p : powers) {
    p = r;
    r *= 5;
  }
  return powers;
}();

struct ShortestDigits {
  // How the digits' value stands to the double's exact value.
  enum class Side : std::int8_t { kBelow = -1, kExact = 0, kAbove = 1, kUnknown = 2 };

  std::uint64_t digits = 0;  // no trailing zeros; 0 only for a zero
  int count = 1;             // decimal digits in `digits` (1 to 17)
  int exponent = 0;          // the value is digits * 10^exponent
  bool negative = false;     // the sign bit (also of -0)
  // kBelow: the digits are below the double's exact value; kUnknown outside
  // the range worked in exact integers (about 2e-10 to 1e17, and 0).
  Side side = Side::kUnknown;
};

// False, with `out` untouched, for an infinity or a NaN.
bool shortest_digits(double x, ShortestDigits& out);

// The double's exact value rounded to `n` significant digits (n >= 1), ties
// to even, as a value digits * 10^exponent with the trailing zeros dropped:
// computed from the shortest digits, which round the same way except when
// they end exactly on the halfway point; then their side decides. Up to 15
// digits, no more digits than the shortest ones are those digits. False
// when the side is unknown and needed, or for more than 15 digits and no
// fewer than the shortest have.
inline bool round_digits(const ShortestDigits& d, int n, std::uint64_t& digits, int& exponent) {
  if (n >= d.count) {
    // The only decimal of n digits that near: not so for more than 15
    // digits, nor for subnormal doubles.
    if (n > 15 || d.side == ShortestDigits::Side::kUnknown) return false;
    digits = d.digits;
    exponent = d.exponent;
    return true;
  }
  const int drop = d.count - n;
  const std::uint64_t unit = kPowersOf10[drop];
  std::uint64_t q = d.digits / unit;
  const std::uint64_t r = d.digits - q * unit, half = unit / 2;
  bool up = r > half;
  if (r == half) switch (d.side) {
      case ShortestDigits::Side::kBelow: up = true; break;
      case ShortestDigits::Side::kAbove: up = false; break;
      case ShortestDigits::Side::kExact: up = (q & 1) != 0; break;
      case ShortestDigits::Side::kUnknown: return false;
    }
  q += up ? 1 : 0;
  exponent = d.exponent + drop;
  while (q % 10 == 0) {
    q /= 10;
    ++exponent;
  }
  digits = q;
  return true;
}

// 1e0 .. 1e22, every one exact in a double.
inline constexpr auto kExactPowersOf10 = [] {
  std::array<double, 23> powers{};
  double r = 1;
  for (double& p : powers) {
    p = r;
    r *= 10;
  }
  return powers;
}();

// The double nearest to ±digits * 10^exponent, when one IEEE operation gives
// it exactly rounded (digits below 2^53, |exponent| at most 22): false
// otherwise.
inline bool exact_decimal_value(bool negative, std::uint64_t digits, int exponent, double& out) {
  if (digits >= (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const auto d = static_cast<double>(digits);
  const double v = exponent >= 0 ? d * kExactPowersOf10[static_cast<std::size_t>(exponent)]
                                 : d / kExactPowersOf10[static_cast<std::size_t>(-exponent)];
  out = negative ? -v : v;
  return true;
}

// The 8 decimal digits of v < 10^8 as the characters of a 64-bit word in
// memory order (the first digit in the lowest byte), worked out in lanes:
// two of 4 digits, then four of 2.
inline std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint64_t quads = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  const std::uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((quads - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ULL;
}

// The digits as 17 characters, left aligned and followed by zeros, and
// then zeros up to kDigitCharsSize: text[0] is the first digit, text[count]
// on are '0'. Layouts copy from it in fixed-size pieces.
inline constexpr int kDigitCharsSize = 40;
inline void digit_chars(const ShortestDigits& d, char (&text)[kDigitCharsSize]) {
  const std::uint64_t c = d.digits * kPowersOf10[17 - d.count];  // 17 digits
  const std::uint64_t first = c / 10000000000000000ULL;
  const std::uint64_t rest = c - first * 10000000000000000ULL;
  const auto upper = static_cast<std::uint32_t>(rest / 100000000);
  const auto lower = static_cast<std::uint32_t>(rest - std::uint64_t{upper} * 100000000);
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  // Short digits leave the later words zeros.
  const std::uint64_t high = upper == 0 ? kZeros : eight_digits(upper);
  const std::uint64_t low = lower == 0 ? kZeros : eight_digits(lower);
  text[0] = static_cast<char>('0' + first);
  std::memcpy(text + 1, &high, 8);
  std::memcpy(text + 9, &low, 8);
  std::memcpy(text + 17, &kZeros, 8);
  std::memcpy(text + 25, &kZeros, 8);
  std::memcpy(text + 32, &kZeros, 8);
}

// The number of decimal digits of n (1 for 0).
inline int decimal_digit_count(std::uint64_t n) {
  // About log10 of the bit width, then put right against the power of ten.
  if (n == 0) return 1;
  const int t = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
  return t + (n >= kPowersOf10[t] ? 1 : 0);
}

}  // namespace calvox
