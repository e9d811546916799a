#include "eval/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/text_buffer.h"
#include "eval/evaluator.h"
#include "eval/shortest_digits.h"

namespace calvox {

namespace {

constexpr int kDigits = 16;
constexpr int kMaxPadding = 6;  // zeros a fixed layout may add before preferring an exponent

// The 16 significant digits of |x| as 0.d0d1...d15 x 10^point, correctly
// rounded, with a '0' after the last one so that d[16] can be read.
struct DigitString {
  char d[kDigits + 1];
  int point;
};

// Where the exact product below applies: 10^-7 <= x < 10^16, so that 10^p
// (p = 15 - exponent, 0..22) has a power of 5 that fits in 64 bits.
constexpr int kLowestExponent = -7;
constexpr int kHighestExponent = 15;
constexpr std::uint64_t kDigitsLow = 1000000000000000ULL;    // 10^15
constexpr std::uint64_t kDigitsHigh = 10000000000000000ULL;  // 10^16

// "00", "01", .. "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The full 128-bit product of a and b, as high and low halves.
void multiply_64(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  low = (middle << 32) | (p00 & 0xFFFFFFFFu);
  high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// x * 10^(15 - exponent) rounded to the nearest integer, ties to even, for a
// normal x > 0: x = m * 2^k, so the product is m * 5^p * 2^(k + p) exactly.
// False when it does not fit the 64 bits this works in.
bool scaled_digits(double x, int exponent, std::uint64_t& n) {
  const int p = 15 - exponent;
  const std::uint64_t bits = value_bits(x);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int k = static_cast<int>(bits >> 52) - 1075;
  std::uint64_t high, low;
  multiply_64(m, kPowersOf5[static_cast<std::size_t>(p)], high, low);
  const int t = k + p;
  if (t >= 0) {
    if (high != 0 || t > 10 || (low >> (63 - t)) != 0) return false;
    n = low << t;
    return true;
  }
  const int shift = -t;
  if (shift >= 64 || (high >> shift) != 0) return false;
  n = (low >> shift) | (high << (64 - shift));
  const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  return true;
}

// The digits of x exactly as the library gives them below, for the usual
// range, without its general conversion: false outside that range.
bool make_digits_directly(double ax, DigitString& s) {
  if (ax == 0.0) {  // "0.000000000000000e+00"
    for (char& d : s.d) d = '0';
    s.point = 1;
    return true;
  }
  if (!(ax >= 1e-7 && ax < 1e16)) return false;
  // An estimate of the decimal exponent from the binary one (floor of
  // b * log10 2, low by at most one), put right by the digits' range.
  const int b = static_cast<int>(value_bits(ax) >> 52) - 1023;
  int exponent = (b * 78913) >> 18;
  std::uint64_t n = 0;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 3 || exponent < kLowestExponent || exponent > kHighestExponent ||
        !scaled_digits(ax, exponent, n))
      return false;
    if (n >= kDigitsHigh)
      ++exponent;  // too low, or 9.99...95 rounding up to the next power
    else if (n < kDigitsLow)
      --exponent;
    else
      break;
  }
  // Eight pairs of digits, cut in halves and quarters, so that no long chain
  // of divisions by ten holds the digits up.
  const auto high = static_cast<std::uint32_t>(n / 100000000u);
  const auto low = static_cast<std::uint32_t>(n % 100000000u);
  const std::uint32_t groups[4] = {high / 10000u, high % 10000u, low / 10000u, low % 10000u};
  for (int g = 0; g < 4; ++g) {
    const std::uint32_t upper = groups[g] / 100u, lower = groups[g] % 100u;
    std::memcpy(s.d + 4 * g, &kDigitPairs[2 * upper], 2);
    std::memcpy(s.d + 4 * g + 2, &kDigitPairs[2 * lower], 2);
  }
  s.d[kDigits] = '0';
  s.point = exponent + 1;
  return true;
}

void make_digits(double ax, DigitString& s) {
  if (make_digits_directly(ax, s)) return;
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, kDigits - 1);
  // buf: d.ddddddddddddddde[+-]x...
  s.d[0] = buf[0];
  for (int i = 1; i < kDigits; ++i) s.d[i] = buf[i + 1];
  s.d[kDigits] = '0';
  const char* p = buf + kDigits + 2;  // after 'e'
  bool neg = *p == '-';
  ++p;
  int exp = 0;
  for (; p < res.ptr; ++p) exp = exp * 10 + (*p - '0');
  s.point = (neg ? -exp : exp) + 1;
}

// T[j]: the digits left after rounding the string to j digits and dropping
// the zeros that rounding creates; -1 when rounding carries into a new digit.
void make_rounding_table(const DigitString& s, int (&t)[kDigits + 1]) {
  int n = s.d[0] >= '5' ? -1 : 0;
  for (int k = 0; k < kDigits; ++k) {
    t[k] = n;
    const char dk = s.d[k], next = s.d[k + 1];
    if (dk == '0') {
      if (next >= '5') n = k + 1;
    } else if (dk == '9') {
      if (next < '5') n = k + 1;
    } else {
      n = k + 1;
    }
  }
  t[kDigits] = n;
}

struct Layout {
  int digits = 0;  // significant digits shown (T of index; 0 or -1 when the cut rounds away)
  int index = 0;   // cut position in the digit string
  int point = 0;
  int exponent_width = 0;
  int integer_digits = 0;
  int integer_zeros = 0;
  int leading_zeros = 0;
  int has_fraction = 0;
  int total = 0;
  bool fits = false;
  bool all_digits = false;  // fits without dropping a digit

  int padding() const { return integer_zeros + leading_zeros; }
};

void measure(Layout& l, int n) {
  l.digits = n;
  l.integer_digits = std::max(0, std::min(l.point, n));
  l.integer_zeros = std::max(0, l.point - n);
  l.leading_zeros = std::max(0, -l.point);
  l.has_fraction = n - l.integer_digits > 0 ? 1 : 0;
  l.total = l.integer_zeros + l.leading_zeros + l.exponent_width + l.has_fraction + n;
}

// Fills `l` in place: a layout copied whole right after its fields were
// written would wait for those writes to reach memory.
void fit(Layout& l, int n, int point, int exponent_width, int room, const int (&t)[kDigits + 1]) {
  l = Layout{};
  l.point = point;
  l.exponent_width = exponent_width;
  l.index = n;
  measure(l, n);
  if (l.total <= room) {
    l.fits = l.all_digits = true;
    return;
  }
  if (point >= n) return;  // no fraction digit to drop
  const int drop = std::min(n - l.integer_digits, l.total - room);
  l.index = n - drop;
  const int kept = t[l.index];
  if (kept < 1) {  // rounds to zero or carries: the caller sorts it out
    l.digits = kept;
    l.fits = true;
    return;
  }
  l.index = kept;
  measure(l, kept);
  l.fits = l.total <= room;
}

int exponent_width_of(int exponent) {
  const int a = std::abs(exponent);
  return 2 + (exponent < 0) + (a >= 10) + (a >= 100);
}

void fill(TextBuffer& out, int width, char c) {
  out.set_length(out.length() + static_cast<std::size_t>(width), static_cast<std::uint8_t>(c));
}

void append_aligned(TextBuffer& out, const char* text, int len, int width, bool left) {
  if (left) {
    out.append_bytes(text, static_cast<std::size_t>(len));
    fill(out, width - len, ' ');
  } else {
    fill(out, width - len, ' ');
    out.append_bytes(text, static_cast<std::size_t>(len));
  }
}

int integer_text(long n, char* buf) {
  char tmp[24];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, n);
  const int len = static_cast<int>(res.ptr - tmp);
  std::copy(tmp, res.ptr, buf);
  return len;
}

}  // namespace

double shortest_display_value_by_text(double stored, double shown, const UnitConverter& units) {
  if (!std::isfinite(shown) || shown == 0) return shown;
  const auto rounded = [shown](int digits) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, shown, std::chars_format::scientific, digits - 1)
            .ptr;
    double d = shown;
    std::from_chars(text, end, d);
    return d;
  };
  const auto gives_stored = [&](double d) {
    double back;
    return units.from_display(d, back) && back == stored;
  };
  // Most values (computed ones) have no such text: one trial at 15 digits
  // tells. A typed value comes back as its own digits there, followed by
  // zeros; from the digits before the zeros, one digit fewer at a time, the
  // last text that still gives the stored value is the one written. (A
  // shorter text past one that fails would need a conversion coarser than
  // the display unit's last digits: it is not looked for.)
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, shown, std::chars_format::scientific, 14).ptr;
  double best = shown;
  std::from_chars(text, end, best);
  if (!gives_stored(best)) return shown;
  const char* mantissa_end = std::find(text, end, 'e');
  int digits = 0;  // the significant digits before the trailing zeros
  for (const char* c = text; c != mantissa_end; ++c)
    if (*c >= '0' && *c <= '9') ++digits;
  for (const char* c = mantissa_end; c != text && (c[-1] == '0' || c[-1] == '.'); --c)
    if (c[-1] == '0') --digits;
  for (--digits; digits >= 1; --digits) {
    const double d = rounded(digits);
    if (!gives_stored(d)) break;
    best = d;
  }
  return best;
}

void format_number(double x, const NumberFormat& format, int width, TextBuffer& out) {
  if (width <= 0) return;
  if (is_non_numeric(x)) {
    fill(out, width, '>');
    return;
  }
  const bool negative = x < 0;
  const bool left = format.left_aligned != 0;
  const int room = width - ((x == 0 || negative) ? 1 : 0);

  DigitString s;
  make_digits(std::fabs(x), s);  // fabs, not -x: -0 must lose its sign too
  int t[kDigits + 1];
  make_rounding_table(s, t);
  const int limit =
      format.max_digits < 0 ? t[kDigits] : std::min<int>(t[kDigits], format.max_digits);
  int n = limit < 0 ? -1 : t[limit];

  Layout fixed, expo;
  Layout* chosen = nullptr;
  for (;;) {
    if (n == -1) {  // rounds up to a new leading 1
      s.d[0] = '1';
      for (int i = 1; i <= kDigits; ++i) s.d[i] = '0';
      s.point += 1;
      t[0] = 0;
      t[1] = 1;
      n = 1;
    }
    if (n == 0) {
      append_aligned(out, "0", 1, width, left);
      return;
    }
    fit(fixed, n, s.point, 0, room, t);
    if (fixed.fits && fixed.all_digits && fixed.padding() <= kMaxPadding) {
      chosen = &fixed;
    } else {
      fit(expo, n, 1, exponent_width_of(s.point - 1), room, t);
      if (fixed.fits) {
        const bool take_fixed = !expo.fits || fixed.digits > expo.digits ||
                                (fixed.digits == expo.digits && fixed.padding() <= kMaxPadding);
        chosen = take_fixed ? &fixed : &expo;
      } else if (expo.fits) {
        chosen = &expo;
      } else {
        fill(out, width, '>');
        return;
      }
    }
    n = t[chosen->index];
    if (n > 0) break;
    if (n == 0) {
      append_aligned(out, "0", 1, width, left);
      return;
    }
  }

  // Round at n; the rounding table guarantees no carry past d[n-1].
  if (s.d[n] >= '5') ++s.d[n - 1];
  Layout& layout = *chosen;
  measure(layout, n);

  // Room for the sign, 16 digits, the point, an exponent and the most padding
  // zeros a double can need (about 324).
  char text[400];
  int len = 0;
  if (negative) text[len++] = '-';
  auto put_zeros = [&](int count) {
    for (int i = 0; i < count; ++i) text[len++] = '0';
  };
  for (int i = 0; i < layout.integer_digits; ++i) text[len++] = s.d[i];
  put_zeros(layout.integer_zeros);
  if (layout.has_fraction) {
    text[len++] = '.';
    put_zeros(layout.leading_zeros);
    for (int i = layout.integer_digits; i < n; ++i) text[len++] = s.d[i];
  }
  if (layout.exponent_width) {
    text[len++] = 'E';
    len += integer_text(s.point - 1, text + len);
  }
  append_aligned(out, text, len, width, left);
}

void format_number(Evaluator& ev, const NumberFormat& format, int width, TextBuffer& out) {
  format_number(ev.pop(), format, width, out);
}

namespace {

bool gives_stored(const UnitConverter& units, double v, double stored) {
  double back;
  return units.from_display(v, back) && back == stored;
}

// The display value through the library's texts, and its digits.
void display_value_and_digits_by_text(double stored, double shown, const UnitConverter& units,
                                      double& value, ShortestDigits& d) {
  value = shortest_display_value_by_text(stored, shown, units);
  shortest_digits(value, d);
}

// Past a text of 15 digits `best` (digits * 10^exponent) that gives the
// stored value: shorter texts, one digit fewer at a time from the digits
// before the zeros, rounded from the digits `d` of `shown`. Of 15 digits or
// fewer, a text that reads as a double is that double's shortest digits.
void shorter_display_value(double stored, double shown, const UnitConverter& units,
                           std::uint64_t digits, int exponent, double best, double& value,
                           ShortestDigits& d) {
  std::uint64_t best_digits = digits;
  int best_exponent = exponent;
  for (int n = decimal_digit_count(digits) - 1; n >= 1; --n) {
    double shorter;
    if (!round_digits(d, n, digits, exponent) ||
        !exact_decimal_value(d.negative, digits, exponent, shorter))
      return display_value_and_digits_by_text(stored, shown, units, value, d);
    if (!gives_stored(units, shorter, stored)) break;
    best = shorter;
    best_digits = digits;
    best_exponent = exponent;
  }
  value = best;
  d.digits = best_digits;
  d.exponent = best_exponent;
  d.count = decimal_digit_count(best_digits);
  d.side = ShortestDigits::Side::kUnknown;
}

}  // namespace

bool shortest_display_value(double stored, double shown, const UnitConverter& units, double& value,
                            ShortestDigits& d) {
  value = shown;
  if (!shortest_digits(shown, d)) return false;
  if (shown == 0) return true;
  // Most values (computed ones) have no text of 15 digits or fewer that
  // gives them back: the 15-digit one tells, rounded from the shortest
  // digits, the value itself when they are no more. The library's texts
  // where that cannot be done exactly.
  std::uint64_t digits = d.digits;
  int exponent = d.exponent;
  double best = shown;
  if (d.count > 15 && (!round_digits(d, 15, digits, exponent) ||
                       !exact_decimal_value(d.negative, digits, exponent, best))) {
    display_value_and_digits_by_text(stored, shown, units, value, d);
    return true;
  }
  if (gives_stored(units, best, stored))
    shorter_display_value(stored, shown, units, digits, exponent, best, value, d);
  return true;
}

double shortest_display_value(double stored, double shown, const UnitConverter& units) {
  double value;
  ShortestDigits digits;
  shortest_display_value(stored, shown, units, value, digits);
  return value;
}

void format_cell(const ValueCell* cell, const NumberFormat& format, const UnitConverter* units,
                 const NameSource* names, TextBuffer& out, int width) {
  const int room = static_cast<int>(out.capacity() - out.length());
  if (width < 0) width = std::min(room, width + 1000);
  if (is_known(cell) && width > 0) {
    if (is_non_numeric(cell->value)) {
      const std::size_t start = out.length();
      out.append_char('\'');
      if (names) names->append_name(symbol_handle_of(cell->value), out);
      const std::size_t end = start + static_cast<std::size_t>(width);
      if (out.length() > end) out.set_length(end, ' ');
      const std::size_t len = out.length() - start;
      if (format.left_aligned || len >= static_cast<std::size_t>(width)) {
        out.set_length(end, ' ');
      } else {
        // Right aligned: move the text to the end of the field.
        const std::size_t shift = static_cast<std::size_t>(width) - len;
        out.set_length(end, ' ');
        const std::size_t avail = out.length() - start;  // the field may be cut by the capacity
        if (avail > shift) {
          std::uint8_t* p = out.data() + start;
          const std::size_t moved = std::min(len, avail - shift);
          move_bytes(p + shift, p, moved);
          fill_bytes(p, ' ', shift);
        }
      }
    } else {
      double v = cell->value;
      if (units) {
        double shown = v;
        if (units->to_display(v, shown)) {
          v = format.max_digits < 0 ? shortest_display_value(v, shown, *units) : shown;
        } else {
          out.append_char('?');
          --width;
        }
      }
      format_number(v, format, width, out);
    }
  }
  out.trim_trailing();
}

void format_double_for_copying(double x, TextBuffer& out, int width, int alignment) {
  NumberFormat format = kExactNumberFormat;
  if (alignment == 0) format.left_aligned = 0;
  int w = width <= 0 ? 25 : width;
  w = std::min(w, static_cast<int>(out.capacity() - out.length()));
  format_number(x, format, w, out);
  if (width < 0) out.trim_trailing();
}

void append_integer_text(long n, TextBuffer& out) {
  char buf[24];
  const int len = integer_text(n, buf);
  out.append_bytes(buf, static_cast<std::size_t>(len));
}

bool scan_number(TextBuffer& text, double& out) { return text.read_real(out); }

}  // namespace calvox
