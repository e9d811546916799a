#include "eval/shortest_digits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace calvox {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kLow = 10000000000000000ULL;    // 10^16
constexpr std::uint64_t kHigh = 100000000000000000ULL;  // 10^17
constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;

// The shortest digits of a positive normal double from about 2e-10 up to
// 1e17 in exact integer arithmetic. The double is m * 2^k; scaled by 10^p so
// that it has 17 digits before the point, it and the halfway points to its
// neighbours are (4m and 4m -+ 2, or 4m - 1 below a power of two) * 5^p *
// 2^(k + p - 2), worked on times 2^60: 68 bits of integer, 60 of fraction,
// exactly. The texts that read back as the double are the integers between
// those halfway points (these included when m is even, as reading rounds
// ties to even); the shortest is a multiple of the largest power of ten
// among them, the one nearest the double. False outside the range.
bool exact_shortest(std::uint64_t bits, ShortestDigits& out) {
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return false;
  const std::uint64_t fraction = bits & (kHidden - 1);
  const std::uint64_t m = fraction | kHidden;
  // floor(b * log10 2) for 2^b <= x: the decimal exponent or one below it.
  int e10 = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int p = 16 - e10;
    if (p > 27 && attempt == 0) {  // the exponent may be one higher
      ++e10;
      continue;
    }
    if (p < 0 || p > 27) return false;
    const std::uint64_t five = kPowersOf5[static_cast<std::size_t>(p)];
    // A quarter of the double's unit in the last place times 10^p, with the
    // binary point 60 bits up: below the range when that shift is negative,
    // too large an exponent p when it does not fit.
    const int shift = biased - 1075 + p - 2 + 60;
    if (shift < 0 || shift > 62) return false;
    if ((five >> (63 - shift)) != 0) {
      ++e10;
      continue;
    }
    const std::uint64_t step = five << shift;
    const Wide x = static_cast<Wide>(m << 2) * step;
    const auto whole = static_cast<std::uint64_t>(x >> 60);
    if (whole >= kHigh) {
      ++e10;
      continue;
    }
    if (whole < kLow) {
      --e10;
      continue;
    }
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 60) - 1;
    const std::uint64_t rest = static_cast<std::uint64_t>(x) & kFraction;
    const Wide lo_wide = x - (fraction == 0 && biased > 1 ? step : 2 * static_cast<Wide>(step));
    const Wide hi_wide = x + 2 * static_cast<Wide>(step);
    const bool inclusive = (m & 1) == 0;
    std::uint64_t lo = static_cast<std::uint64_t>(lo_wide >> 60);
    if ((static_cast<std::uint64_t>(lo_wide) & kFraction) != 0 || !inclusive) ++lo;
    std::uint64_t hi = static_cast<std::uint64_t>(hi_wide >> 60);
    if ((static_cast<std::uint64_t>(hi_wide) & kFraction) == 0 && !inclusive) --hi;
    // The digits a number from lo to hi can drop: j when floor(hi / 10^j) >
    // floor((lo - 1) / 10^j). Most computed values drop none or one and are
    // rounded there (to the nearest of up to three candidates, ties to
    // even, kept between the bounds). The bounds are less than 23 apart, so
    // that a number dropping two or more is the only multiple of 100 between
    // them: its trailing zeros are the rest.
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 59;
    int j;
    std::uint64_t c, v;
    const std::uint64_t hi10 = hi / 10, below10 = (lo - 1) / 10;
    if (hi10 == below10) {
      j = 0;
      c = whole + (rest > kHalf || (rest == kHalf && (whole & 1) != 0) ? 1 : 0);
      if (c > hi)
        --c;
      else if (c < lo)
        ++c;
      v = c;
    } else if (hi10 / 10 == below10 / 10) {
      j = 1;
      const std::uint64_t q = whole / 10, r = whole - q * 10;
      c = q + (r > 5 || (r == 5 && (rest != 0 || (q & 1) != 0)) ? 1 : 0);
      if (c * 10 > hi)
        --c;
      else if (c * 10 < lo)
        ++c;
      v = c * 10;
    } else {
      c = hi10 / 10;
      j = 2;
      const auto strip = [&](std::uint64_t power, int digits) {
        if (c % power == 0) {
          c /= power;
          j += digits;
        }
      };
      strip(100000000, 8);
      strip(10000, 4);
      strip(100, 2);
      strip(10, 1);
      v = c * kPowersOf10[j];
    }
    out.digits = c;
    out.count = decimal_digit_count(c);
    out.exponent = j - p;
    out.side = whole > v || (whole == v && rest != 0) ? ShortestDigits::Side::kBelow
               : whole == v                           ? ShortestDigits::Side::kExact
                                                      : ShortestDigits::Side::kAbove;
    return true;
  }
  return false;
}

// The same digits read from the library's shortest scientific text.
void library_shortest(double ax, ShortestDigits& out) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, ax, std::chars_format::scientific).ptr;
  const char* p = text;
  std::uint64_t digits = 0;
  int count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
    }
  int exponent = 0;
  const bool negative_exponent = p + 1 < end && p[1] == '-';
  for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  out.digits = digits;
  out.count = count;
  out.exponent = exponent - (count - 1);
  out.side = ShortestDigits::Side::kUnknown;
}

}  // namespace

bool shortest_digits(double x, ShortestDigits& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  if ((magnitude >> 52) == 0x7FF) return false;
  out.negative = (bits >> 63) != 0;
  if (magnitude == 0) {
    out.digits = 0;
    out.count = 1;
    out.exponent = 0;
    out.side = ShortestDigits::Side::kExact;
    return true;
  }
  if (!exact_shortest(magnitude, out)) library_shortest(std::bit_cast<double>(magnitude), out);
  return true;
}

}  // namespace calvox
