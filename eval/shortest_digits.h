#pragma once
// The shortest decimal digits of a double: the fewest significant digits
// that read back as exactly that double, the one nearest to it among them
// (ties to even), as std::to_chars writes them; and those digits rounded to
// fewer, as the double itself would round, without going through text.

#include <cstdint>
#include <cstring>

namespace calvox {

// 10^0 .. 10^19.
extern const std::uint64_t kPowersOf10[20];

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
bool round_digits(const ShortestDigits& d, int n, std::uint64_t& digits, int& exponent);

// |x| rounded to `n` significant digits (1 to 17), ties to even, straight
// from its bits: digits * 10^exponent, the digits from 10^(n-1) up to 10^n
// (10^n when rounding carries). False outside the range worked in exact
// integers, which depends on n (for 15: about 1e-11 up to 1e15), and for 0.
bool round_double(double x, int n, std::uint64_t& digits, int& exponent);

// The double nearest to ±digits * 10^exponent, when one IEEE operation gives
// it exactly rounded (digits below 2^53, |exponent| at most 22): false
// otherwise.
bool exact_decimal_value(bool negative, std::uint64_t digits, int exponent, double& out);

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
int decimal_digit_count(std::uint64_t n);


}  // namespace calvox
