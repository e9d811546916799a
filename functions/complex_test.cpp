// The complex type against the evaluator's arithmetic primitives: each
// operation must give the bits of the same formula computed primitive by
// primitive on the value stack, and be non-finite exactly where a primitive
// on the way records an overflow (or, for a part computed on its own, where
// one on the way to that part does). The node solvers rely on both.

#include "functions/complex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/evaluator.h"

namespace calvox {
namespace {

// The primitives, one operation at a time through the value stack; errors
// collect in the evaluator (first error wins).
struct Primitives {
  Evaluator ev;

  double binary(double a, double b, void (Evaluator::*op)()) {
    ev.push(a);
    ev.push(b);
    (ev.*op)();
    return ev.pop();
  }
  double mul(double a, double b) { return binary(a, b, &Evaluator::multiply); }
  double add(double a, double b) { return binary(a, b, &Evaluator::add); }
  double sub(double a, double b) { return binary(a, b, &Evaluator::subtract); }
  double div(double a, double b) { return binary(a, b, &Evaluator::divide); }
  double sqrt(double x) {
    ev.push(x);
    ev.sqrt();
    return ev.pop();
  }
  // x * 2^e; a result beyond the largest double is an overflow.
  double scale(double x, int e) {
    if (is_non_numeric(x)) return x;
    const double r = std::scalbn(x, e);
    if (!std::isfinite(r)) ev.note_error(kStatusExponentOverflow);
    return r;
  }
  bool overflowed() const { return ev.error() == kStatusExponentOverflow; }
};

struct Part {
  double value;
  bool overflow;
};

// One part of a result computed on a fresh evaluator.
template <typename F>
Part part(F&& f) {
  Primitives p;
  const double v = f(p);
  EXPECT_TRUE(p.ev.error() == 0 || p.overflowed()) << "error " << p.ev.error();
  return {v, p.overflowed()};
}

std::string text(Complex z) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%a, %a)", z.re, z.im);
  return buf;
}

// A part agrees with the primitives: the same bits, or non-finite where they
// overflowed.
void expect_part(double got, Part want, const std::string& what) {
  if (want.overflow) {
    EXPECT_FALSE(std::isfinite(got)) << what << ": the primitives overflow";
  } else {
    EXPECT_EQ(value_bits(want.value), value_bits(got))
        << what << ": " << got << " vs " << want.value;
  }
}

// Finite parts over the whole range: zeros of both signs, subnormals, the
// edges of the range, the square root of the largest double (where squares
// begin to overflow), small integers and random values at every exponent.
std::vector<double> parts() {
  std::vector<double> v = {0.0,     -0.0,     1.0,     -1.0,     2.0,      0.5,   3.0,
                           DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 4.9e-324, 1e154, -1.4e154,
                           1e-154,  1e-160,   1e300,   1e-300,   1.5e308,  1e200, -1e-200};
  std::uint64_t s = 12345;
  for (int i = 0; i < 60; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const int e = static_cast<int>((s >> 33) % 2100) - 1074;  // subnormal to huge
    const double m = 1.0 + static_cast<double>(s >> 12) / 0x1p52;
    v.push_back(((s >> 7) & 1 ? -1.0 : 1.0) * std::ldexp(m / 2, std::min(e, 1024)));
  }
  return v;
}

std::vector<Complex> points() {
  const std::vector<double> ps = parts();
  std::vector<Complex> zs;
  for (std::size_t i = 0; i < ps.size(); ++i)
    for (std::size_t j = 0; j < ps.size(); j += 3)
      zs.push_back({ps[i], ps[(i * 7 + j) % ps.size()]});
  return zs;
}

Part product_re(Complex a, Complex b) {
  return part([&](Primitives& p) { return p.sub(p.mul(a.re, b.re), p.mul(a.im, b.im)); });
}
Part product_im(Complex a, Complex b) {
  return part([&](Primitives& p) { return p.add(p.mul(a.im, b.re), p.mul(a.re, b.im)); });
}

TEST(Complex, ProductIsThePrimitivesPartByPart) {
  const std::vector<Complex> zs = points();
  int overflows = 0;
  for (std::size_t i = 0; i < zs.size(); i += 13) {
    for (const Complex b : zs) {
      const Complex a = zs[i];
      const Complex c = a * b;
      const std::string what = text(a) + " * " + text(b);
      const Part re = product_re(a, b), im = product_im(a, b);
      expect_part(c.re, re, what + " re");
      expect_part(c.im, im, what + " im");
      overflows += re.overflow + im.overflow;
    }
  }
  EXPECT_GT(overflows, 100) << "the points reach overflow";
}

TEST(Complex, QuotientAndReciprocalAreThePrimitivesPartByPart) {
  const std::vector<Complex> zs = points();
  int overflows = 0;
  for (std::size_t i = 0; i < zs.size(); i += 13) {
    for (const Complex den : zs) {
      if (is_zero(den)) continue;
      const Complex num = zs[i];
      const int e = scale_exponent(den);
      const double c = std::scalbn(den.re, -e), d = std::scalbn(den.im, -e);
      auto m = [&](Primitives& p) { return p.add(p.mul(c, c), p.mul(d, d)); };
      const Part re = part([&](Primitives& p) {
        return p.scale(p.div(p.add(p.mul(num.re, c), p.mul(num.im, d)), m(p)), -e);
      });
      const Part im = part([&](Primitives& p) {
        return p.scale(p.div(p.sub(p.mul(num.im, c), p.mul(num.re, d)), m(p)), -e);
      });
      const Complex q = num / den;
      const std::string what = text(num) + " / " + text(den);
      expect_part(q.re, re, what + " re");
      expect_part(q.im, im, what + " im");
      overflows += re.overflow + im.overflow;
    }
  }
  EXPECT_GT(overflows, 100) << "the points reach overflow";

  for (const Complex z : zs) {
    if (is_zero(z)) continue;
    const int e = scale_exponent(z);
    const double c = std::scalbn(z.re, -e), d = std::scalbn(z.im, -e);
    auto m = [&](Primitives& p) { return p.add(p.mul(c, c), p.mul(d, d)); };
    const Complex r = reciprocal(z);
    expect_part(r.re, part([&](Primitives& p) { return p.scale(p.div(c, m(p)), -e); }),
                "1 / " + text(z) + " re");
    expect_part(r.im, part([&](Primitives& p) { return p.scale(p.div(-d, m(p)), -e); }),
                "1 / " + text(z) + " im");
  }
}

TEST(Complex, IntegerPowerIsThePrimitives) {
  int overflows = 0;
  for (const Complex z : points()) {
    for (int n : {0, 1, 2, 3, 7, 10, 64, 255, 1000, 32767}) {
      Primitives p;
      Complex acc{1.0, 0.0}, base = z;
      for (int k = n;;) {
        if (k & 1)
          acc = {p.sub(p.mul(acc.re, base.re), p.mul(acc.im, base.im)),
                 p.add(p.mul(acc.re, base.im), p.mul(acc.im, base.re))};
        if (p.ev.error() != 0) break;
        k >>= 1;
        if (k == 0) break;
        base = {p.sub(p.mul(base.re, base.re), p.mul(base.im, base.im)),
                p.mul(2.0, p.mul(base.re, base.im))};
      }
      const Complex got = integer_power(z, n);
      const std::string what = text(z) + " ^ " + std::to_string(n);
      if (p.overflowed()) {
        ++overflows;
        EXPECT_FALSE(is_finite(got)) << what << ": the primitives overflow";
      } else {
        ASSERT_EQ(0, p.ev.error()) << what;
        EXPECT_EQ(value_bits(acc.re), value_bits(got.re)) << what << " re";
        EXPECT_EQ(value_bits(acc.im), value_bits(got.im)) << what << " im";
      }
    }
  }
  EXPECT_GT(overflows, 100) << "the points reach overflow";
}

TEST(Complex, ModulusIsThePrimitives) {
  for (const Complex z : points()) {
    const int e = scale_exponent(z);
    const double c = std::scalbn(z.re, -e), d = std::scalbn(z.im, -e);
    expect_part(modulus(z), part([&](Primitives& p) {
                  return p.scale(p.sqrt(p.add(p.mul(c, c), p.mul(d, d))), e);
                }),
                "|" + text(z) + "|");
  }
  EXPECT_FALSE(std::isfinite(modulus({1.5e308, 1.5e308})));
  EXPECT_EQ(5.0, modulus({3.0, -4.0}));
  EXPECT_EQ(0x5p-1074, modulus({0x3p-1074, 0x4p-1074}));  // the squares would underflow
}

}  // namespace
}  // namespace calvox
