#include "eval/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/text_buffer.h"
#include "eval/evaluator.h"

namespace calvox {
namespace {

constexpr NumberFormat kRight15{15, 0};

std::string formatted(double x, const NumberFormat& f, int width) {
  TextBuffer b(2000);
  format_number(x, f, width, b);
  return b.str();
}

TEST(NumberText, FormatTable) {
  const NumberFormat& D = kDisplayNumberFormat;
  const NumberFormat& X = kExactNumberFormat;
  const struct {
    double x;
    const NumberFormat* f;
    int width;
    const char* text;
  } cases[] = {
      {12345, &D, 10, "12345     "},
      {12345, &D, 4, "1E4 "},  // fixed needs 5 columns and has no fraction to drop
      {12345, &D, 5, "12345"},
      {0.5, &D, 5, ".5   "},
      {-0.5, &D, 5, "-.5  "},
      {0.0, &D, 5, "0    "},
      {-0.0, &D, 5, "0    "},
      {0.05, &D, 5, ".05  "},
      {123.456, &D, 5, "123.5"},
      {123.456, &D, 3, "123"},
      {123.456, &D, 10, "123.456   "},
      {1e-7, &D, 10, ".0000001  "},  // six leading fraction zeros are still allowed
      {1e-8, &D, 10, "1E-8      "},
      {1000000, &D, 10, "1000000   "},
      {10000000, &D, 10, "1E7       "},
      {9.99, &D, 2, "10"},  // rounding carries into a new digit
      {9.99, &D, 3, "10 "},
      {9.99, &D, 4, "9.99"},
      {-9.99, &D, 3, "-10"},
      {0.999, &D, 3, "1  "},
      {1.5e20, &D, 10, "1.5E20    "},
      {-1.5e-20, &D, 10, "-1.5E-20  "},
      {1e100, &D, 4, ">>>>"},  // needs 5 columns even as 1E100
      {1e100, &D, 5, "1E100"},
      {-1e100, &D, 5, ">>>>>"},
      {12345, &D, 2, ">>"},
      {0.0, &D, 1, "0"},
      {-1.0, &D, 1, ">"},
      {0.001, &D, 3, "0  "},  // the only digit is dropped: rounds to zero
      {0.3, &D, 1, "0"},
      {0.6, &D, 1, "1"},
      {1.0 / 3, &D, 20, ".333333333333333    "},
      {1.0 / 3, &X, 20, ".3333333333333333   "},
      {2.0 / 3, &D, 20, ".666666666666667    "},
      {2.0 / 3, &X, 20, ".6666666666666666   "},
      {0.1, &X, 25, ".1                       "},
      {0.1 + 0.2, &D, 20, ".3                  "},
      {0.1 + 0.2, &X, 20, ".3                  "},  // 16 digits end in zeros
      {9.999999999999999, &D, 20, "10                  "},
      {9.999999999999998, &X, 20, "9.999999999999998   "},
      {123456789012345678.0, &D, 25, "123456789012346000       "},  // three padding zeros
      {1.23456789012346e22, &D, 25, "1.23456789012346E22      "},   // eight: exponent
      {1234567890123456.0, &X, 25, "1234567890123456         "},
      {123.456, &kRight15, 10, "   123.456"},
      {-0.5, &kRight15, 5, "  -.5"},
      {0.0, &kRight15, 3, "  0"},
      {12345, &kRight15, 4, " 1E4"},
      {std::numeric_limits<double>::denorm_min(), &D, 10, "4.941E-324"},
      {std::numeric_limits<double>::max(), &D, 25, "1.79769313486232E308     "},
      {std::numeric_limits<double>::infinity(), &D, 4, ">>>>"},
      {make_symbol(3), &D, 4, ">>>>"},
      {5, &D, 0, ""},
      {5, &D, -3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatted(c.x, *c.f, c.width), c.text) << c.x << " in " << c.width;
}

// Zero of either sign is "0" in every format and width: the sign of -0 must
// not reach the digits.
TEST(NumberText, ZeroOfEitherSignShowsAsZero) {
  const NumberFormat formats[] = {
      kDisplayNumberFormat, kExactNumberFormat, kRight15, {-1, 0}, {3, 1}};
  for (const NumberFormat& f : formats) {
    for (int width = 1; width <= 30; ++width) {
      const std::string pad(static_cast<std::size_t>(width - 1), ' ');
      const std::string want = f.left_aligned ? "0" + pad : pad + "0";
      EXPECT_EQ(formatted(0.0, f, width), want) << width;
      EXPECT_EQ(formatted(-0.0, f, width), want) << width << " (-0)";
    }
  }
  TextBuffer b(40);
  format_double_for_copying(-0.0, b, -1, 1);
  EXPECT_EQ(b.str(), "0");
  b.set_pos(0);
  double back = 1;
  ASSERT_TRUE(scan_number(b, back));
  EXPECT_EQ(back, 0.0);
}

TEST(NumberText, FormatsThePoppedStackTop) {
  Evaluator ev;
  ev.push(2.5);
  TextBuffer b(20);
  format_number(ev, kDisplayNumberFormat, 4, b);
  EXPECT_EQ(b.str(), "2.5 ");
  EXPECT_TRUE(ev.empty());
}

TEST(NumberText, FormatStopsAtTheBufferCapacity) {
  TextBuffer b(3);
  b.append("a");
  format_number(12345, kDisplayNumberFormat, 10, b);
  EXPECT_EQ(b.str(), "a12");
}

// Exact format, then scan back: the same double.
TEST(NumberText, ExactFormatRoundTrips) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> expo(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    double x;
    if (i % 2) {
      x = std::ldexp(mant(rng), expo(rng) * 3);  // spread over the whole range
      if (!std::isfinite(x)) continue;
    } else {
      x = mant(rng) * std::pow(10.0, expo(rng) / 30);
    }
    TextBuffer b(40);
    format_double_for_copying(x, b, -1, 1);
    b.set_pos(0);
    double back = 0;
    ASSERT_TRUE(scan_number(b, back)) << b.str();
    EXPECT_EQ(b.pos(), b.length()) << b.str();
    // 16 digits do not always pin a double; then the nearest 16-digit value
    // must come back.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15e", x);
    const double nearest16 = std::strtod(buf, nullptr);
    EXPECT_TRUE(back == x || back == nearest16) << x << " -> " << b.str();
  }
}

// The significant digits and the decimal exponent of a number text: "-12.5E3"
// gives "125" and 5 (the value is 0.125 * 10^5). Leading and trailing zeros
// are dropped; zero gives "" and 0.
std::pair<std::string, int> digits_of(const std::string& text) {
  std::string digits;
  int point = -1;
  int exponent = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') point = static_cast<int>(digits.size());
    if (c >= '0' && c <= '9') digits += c;
    if (c == 'E' || c == 'e') {
      exponent = std::atoi(text.c_str() + i + 1);
      break;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  while (!digits.empty() && digits[0] == '0') {
    digits.erase(0, 1);
    --point;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return {"", 0};
  return {digits, point + exponent};
}

// The exact format shows the 16 significant digits the library's conversion
// gives (correctly rounded, ties to even), over the whole range and at the
// edges where the digits carry into a new power of ten.
TEST(NumberText, ExactFormatShowsTheLibrarysSixteenDigits) {
  std::vector<double> values;
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 100000; ++i) {
    // Random bit patterns from about 1e-9 to 1e18, and random multiples of
    // round decimal steps (which sit near ties).
    const std::uint64_t bits =
        (rng() % (0x43D0000000000000ULL - 0x3E10000000000000ULL)) + 0x3E10000000000000ULL;
    values.push_back(value_from_bits(bits));
    const int scale = static_cast<int>(rng() % 30) - 15;
    values.push_back(static_cast<double>(rng() % 100000000) * std::pow(10.0, scale));
  }
  for (int e = -9; e <= 17; ++e) {
    const double p = std::pow(10.0, e);
    for (double x = p, i = 0; i < 4; ++i, x = std::nextafter(x, 0.0)) values.push_back(x);
    for (double x = p, i = 0; i < 4; ++i, x = std::nextafter(x, 1e300)) values.push_back(x);
    values.push_back(p * 9.9999999999999995);
    values.push_back(p * 9.99999999999999949);
  }
  // Exact ties at the 17th digit: n + 1/2 with 16 digits in n, and n + 1/4.
  for (double n : {1234567890123456.0, 1234567890123457.0, 2000000000000000.0, 999999999999999.0})
    for (double f : {0.5, 0.25, 0.75}) values.push_back(n + f);
  values.push_back(4503599627370497.5);
  values.push_back(1.0);
  values.push_back(1e-7);
  for (const double x : values) {
    TextBuffer b(40);
    format_number(x, kExactNumberFormat, 30, b);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15e", x);
    ASSERT_EQ(digits_of(b.str()), digits_of(buf)) << x << " shown as " << b.str();
  }
}

// Every finite value, the edges of the range included, reads back finite from
// its exact text: 16 digits of the largest double round past it.
TEST(NumberText, ExactFormatOfEdgeValuesReadsBackFinite) {
  using L = std::numeric_limits<double>;
  const double cases[] = {L::max(),
                          -L::max(),
                          std::nextafter(L::max(), 0.0),
                          -std::nextafter(L::max(), 0.0),
                          std::nextafter(std::nextafter(L::max(), 0.0), 0.0),
                          1.7976931348623155e308,
                          L::min(),
                          -L::min(),
                          L::denorm_min(),
                          -L::denorm_min(),
                          std::nextafter(L::min(), 0.0),
                          1e-310};
  for (const double x : cases) {
    for (const int width : {-1, 10, 8, 6}) {
      TextBuffer b(40);
      format_double_for_copying(x, b, width, 1);
      if (b.str().find('>') != std::string::npos) continue;  // too narrow to show
      b.set_pos(0);
      double back = 0;
      ASSERT_TRUE(scan_number(b, back)) << x << " as " << b.str();
      EXPECT_TRUE(std::isfinite(back)) << b.str();
      if (back != 0) {  // a denormal may round to 0 in a narrow field
        EXPECT_EQ(std::signbit(back), std::signbit(x)) << b.str();
      }
      if (width == -1 && std::fabs(x) >= L::min()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15e", x);
        const double nearest16 = std::strtod(buf, nullptr);
        EXPECT_TRUE(back == x || back == nearest16 ||
                    (std::isinf(nearest16) && back == std::copysign(L::max(), x)))
            << b.str();
      }
    }
  }
  TextBuffer b(40);
  format_double_for_copying(L::max(), b, -1, 1);
  EXPECT_EQ(b.str(), "1.797693134862316E308");
  b.set_pos(0);
  double back = 0;
  ASSERT_TRUE(scan_number(b, back));
  EXPECT_EQ(back, L::max());
}

struct Names : NameSource {
  void append_name(SymbolHandle h, TextBuffer& out) const override {
    out.append(h == 1 ? "speed" : "averylongname");
  }
};

struct Units : UnitConverter {
  bool found;
  explicit Units(bool f) : found(f) {}
  bool to_display(double v, double& r) const override {
    r = found ? v / 2.54 : v;
    return found;
  }
};

// A linear conversion row: calculation value = display value * by + offset.
struct Linear : UnitConverter {
  double by, offset;
  Linear(double b, double o) : by(b), offset(o) {}
  bool to_display(double v, double& r) const override {
    r = (v - offset) / by;
    return true;
  }
  bool from_display(double v, double& r) const override {
    r = v * by + offset;
    return true;
  }
};

// A value typed in a display unit is written out in full as it was typed:
// the fewest digits that convert back to the stored value.
TEST(NumberText, ShortestDisplayValue) {
  const struct {
    double by, offset, typed;
    double written;  // NAN: the converted value itself
    const char* exact;
  } cases[] = {
      {.3048, 0, 7, 7, "7"},                       // ft to m
      {6894.757293168361, 0, 1000, 1000, "1000"},  // psi to Pa
      {1, 273.15, 25, 25, "25"},                   // C to K
      {.3048, 0, -0.1, -0.1, "-.1"},
      {.3048, 0, 1.0 / 3, NAN, ""},  // no short text: the value as converted
      {.3048, 0, 0, 0, "0"},
  };
  for (const auto& c : cases) {
    const Linear units(c.by, c.offset);
    double stored, shown;
    units.from_display(c.typed, stored);
    units.to_display(stored, shown);
    const double written = shortest_display_value(stored, shown, units);
    EXPECT_EQ(written, std::isnan(c.written) ? shown : c.written) << c.typed;
    const ValueCell cell = make_constant_cell(stored);
    TextBuffer exact(40);
    format_cell(&cell, kExactNumberFormat, &units, nullptr, exact, 30);
    if (*c.exact) {
      EXPECT_EQ(exact.str(), c.exact) << c.typed;
    }
  }
  // A converter that cannot go back leaves the value as converted.
  const struct : UnitConverter {
    bool to_display(double v, double& r) const override {
      r = v / .3048;
      return true;
    }
  } one_way;
  const double shown = 7 * .3048 / .3048;
  EXPECT_EQ(shortest_display_value(7 * .3048, shown, one_way), shown);
}

// Two conversion rows after each other, as the unit sheet chains them:
// display = value / first * second.
struct Chained : UnitConverter {
  double first, second;
  Chained(double f, double s) : first(f), second(s) {}
  bool to_display(double v, double& r) const override {
    r = v / first * second;
    return true;
  }
  bool from_display(double v, double& r) const override {
    r = v / second * first;
    return true;
  }
};

// Every kind of conversion (a factor, a factor and an offset, none, a chain
// of two) on typed-looking values, computed ones and random doubles.
TEST(NumberText, ShortestDisplayValueAgreesWithTheTexts) {
  const Linear feet(.3048, 0), pascal(6894.757293168361, 0), kelvin(1, 273.15),
      fahrenheit(5.0 / 9, 255.3722222222222), same(1, 0), radians(M_PI / 180, 0);
  const Chained degrees(6.283185307179586, 360);
  const UnitConverter* converters[] = {&feet, &pascal,  &kelvin, &fahrenheit,
                                       &same, &radians, &degrees};
  std::vector<double> typed = {7,    1000,  0.1, -0.1,   25,      1e-300, 1e300, 1e-8, 1e22,
                               1e23, 0.125, 2.5, 1.5e-5, 123.456, 99.995, 1e16,  1e17, 5e-324};
  std::mt19937_64 random(15);
  for (int i = -2000; i <= 2000; ++i) {
    typed.push_back(i);
    typed.push_back(i / 10.0);
    typed.push_back(i / 1000.0);
    typed.push_back(i * 0.125);
  }
  // Decimals of 1 to 17 digits over many decades.
  for (int i = 0; i < 20000; ++i) {
    const int n = 1 + static_cast<int>(random() % 17);
    const auto digits = static_cast<long long>(random() % 100000000000000000ULL) %
                        static_cast<long long>(std::pow(10.0, n));
    const int exponent = static_cast<int>(random() % 60) - 30;
    typed.push_back(std::stod(std::to_string(digits) + "e" + std::to_string(exponent)));
  }
  std::vector<double> computed;
  std::uniform_real_distribution<double> decade(-15, 20);
  for (int i = 0; i < 20000; ++i) {
    computed.push_back(std::pow(10.0, decade(random)) * (i % 2 ? 1 : -1));
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) computed.push_back(x);
  }
  for (int i = 0; i < 10000; ++i) computed.push_back(i / 9999.0 * 6.283185307179586);
  for (const UnitConverter* units : converters) {
    const auto check = [units](double stored) {
      double shown = stored;
      units->to_display(stored, shown);
      const double want = shortest_display_value_by_text(stored, shown, *units);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(shortest_display_value(stored, shown, *units)),
                std::bit_cast<std::uint64_t>(want))
          << stored << " shown as " << shown;
      // The digits given with it are its shortest digits.
      double value;
      ShortestDigits digits, its;
      ASSERT_EQ(shortest_display_value(stored, shown, *units, value, digits),
                shortest_digits(want, its));
      if (!std::isfinite(want)) return;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want));
      ASSERT_EQ(digits.digits, its.digits) << want;
      ASSERT_EQ(digits.exponent, its.exponent) << want;
      ASSERT_EQ(digits.count, its.count) << want;
      ASSERT_EQ(digits.negative, its.negative) << want;
    };
    for (const double t : typed) {
      double stored = t;
      units->from_display(t, stored);
      check(stored);
      check(std::nextafter(stored, 0.0));
      check(std::nextafter(stored, 1e300));
    }
    for (const double x : computed) check(x);
  }
}

TEST(NumberText, FormatCell) {
  const Names names;
  const Units inches(true), none(false);
  const ValueCell speed = make_constant_symbol_cell(1);
  const ValueCell longname = make_constant_symbol_cell(2);
  const ValueCell num = make_constant_cell(25.4);
  ValueCell unknown;
  unknown.value = 3;
  const struct {
    const ValueCell* cell;
    NumberFormat f;
    const UnitConverter* units;
    int width;
    const char* text;
  } cases[] = {
      {&speed, kDisplayNumberFormat, nullptr, 10, "x'speed"},
      {&speed, kRight15, nullptr, 10, "x    'speed"},
      {&longname, kDisplayNumberFormat, nullptr, 6, "x'avery"},
      {&longname, kRight15, nullptr, 6, "x'avery"},
      {&num, kDisplayNumberFormat, nullptr, 10, "x25.4"},
      {&num, kRight15, nullptr, 10, "x      25.4"},
      {&num, kDisplayNumberFormat, &inches, 10, "x10"},
      {&num, kDisplayNumberFormat, &none, 10, "x?25.4"},
      {&num, kRight15, &none, 6, "x? 25.4"},
      {&num, kDisplayNumberFormat, &none, 3, "x?25"},
      {&num, kDisplayNumberFormat, nullptr, -1, "x25.4"},
      {&unknown, kDisplayNumberFormat, nullptr, 10, "x"},
      {nullptr, kDisplayNumberFormat, nullptr, 10, "x"},
  };
  for (const auto& c : cases) {
    TextBuffer b(50);
    b.append("x");
    format_cell(c.cell, c.f, c.units, &names, b, c.width);
    EXPECT_EQ(b.str(), c.text) << c.text;
  }
  // Trailing spaces of the buffer go even when nothing is shown.
  TextBuffer b(20);
  b.append("ab  ");
  format_cell(nullptr, kDisplayNumberFormat, nullptr, &names, b, 5);
  EXPECT_EQ(b.str(), "ab");
  // A negative width takes the room left in the buffer.
  TextBuffer small(8);
  small.append("v=");
  format_cell(&longname, kRight15, nullptr, &names, small, -1);
  EXPECT_EQ(small.str(), "v='avery");
}

TEST(NumberText, FormatDoubleForCopying) {
  const struct {
    double x;
    int width, alignment;
    const char* text;
  } cases[] = {
      {1.0 / 3, 0, 1, ".3333333333333333        "},  // width 0 means 25
      {1.0 / 3, -1, 1, ".3333333333333333"},         // negative: trailing spaces go
      {1.0 / 3, 10, 0, ".333333333"},
      {0.001, 5, 0, " .001"},
      {0.5, 5, 1, ".5   "},
      {1234567.0, -5, 1, "1234567"},
  };
  for (const auto& c : cases) {
    TextBuffer b(60);
    format_double_for_copying(c.x, b, c.width, c.alignment);
    EXPECT_EQ(b.str(), c.text) << c.x << " " << c.width;
  }
  TextBuffer b(6);
  b.append("v=");
  format_double_for_copying(1.0 / 3, b, 0, 1);  // limited by the room left
  EXPECT_EQ(b.str(), "v=.333");
}

TEST(NumberText, IntegerText) {
  const struct {
    long n;
    const char* text;
  } cases[] = {{0, "0"},         {7, "7"},           {-12, "-12"},
               {32767, "32767"}, {-32768, "-32768"}, {100, "100"}};
  for (const auto& c : cases) {
    TextBuffer b(10);
    append_integer_text(c.n, b);
    EXPECT_EQ(b.str(), c.text);
  }
}

TEST(NumberText, ScanNumber) {
  const struct {
    const char* text;
    bool ok;
    double value;
    std::size_t pos;
  } cases[] = {
      {"12.5+x", true, 12.5, 4}, {"-1e3)", true, -1000, 4},
      {".5", true, 0.5, 2},      {"1.E2", true, 100, 4},
      {"2E-3*", true, 0.002, 4}, {"1e999", false, 0, 0},  // out of range: not a number
      {"abc", false, 0, 0},      {"-", false, 0, 0},
      {".", false, 0, 0},        {"1e-999", true, 0, 6},  // underflow is zero, not an error
  };
  for (const auto& c : cases) {
    TextBuffer b(20, c.text);
    double v = 0;
    EXPECT_EQ(scan_number(b, v), c.ok) << c.text;
    EXPECT_EQ(b.pos(), c.pos) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace calvox
