#pragma once
// Complex numbers for the complex node solvers: a pair of doubles and the
// arithmetic that products, quotients, POWER and the polar conversions need.
//
// Each operation is plain IEEE arithmetic in a fixed order (the order of the
// evaluator primitives it stands for), so results agree with those to the
// bit. Nothing here records errors: the operations take finite parts (the
// node solvers test for symbolic parts first), and the caller tests the
// result with is_finite() where the primitives would have recorded an
// overflow. That one test finds every overflow on the way: sums, differences
// and products of finite doubles are non-finite only by overflow, and a
// non-finite value stays non-finite through every later sum, difference,
// product (0 times infinity is NaN), division by a finite non-zero number,
// square root and scaling.
//
// Quotient, reciprocal and modulus scale their operand by a power of two
// into [1, 2) first, so that |z|^2 neither overflows nor underflows for a z
// far from 1; the scaling is exact, so wherever the unscaled formula stays in
// range the result is the same to the bit.

#include <cmath>
#include <type_traits>

namespace calvox {

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

// Held in registers and copied freely: plain data, no hidden state.
static_assert(std::is_trivially_copyable_v<Complex> && sizeof(Complex) == 2 * sizeof(double));

inline bool is_finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }
inline bool is_zero(Complex z) { return z.re == 0.0 && z.im == 0.0; }
// The larger magnitude of the two parts.
inline double max_part(Complex z) { return std::fmax(std::fabs(z.re), std::fabs(z.im)); }

// (ac - bd) + (bc + ad)i.
constexpr Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

// z * z as (re^2 - im^2) + 2(re im)i.
constexpr Complex square(Complex z) { return {z.re * z.re - z.im * z.im, 2.0 * (z.re * z.im)}; }

// z^n for n >= 0 by binary exponentiation; z^0 is 1 for every z, 0 included.
constexpr Complex integer_power(Complex z, int n) {
  Complex acc{1.0, 0.0};
  for (;;) {
    if (n & 1) acc = acc * z;
    n >>= 1;
    if (n == 0) return acc;
    z = square(z);
  }
}

// The power of two that brings the larger part's magnitude into [1, 2); 0
// for 0.
inline int scale_exponent(Complex z) {
  const double m = max_part(z);
  return m == 0.0 ? 0 : std::ilogb(m);
}

// z * 2^e, exact while in range.
inline Complex scaled(Complex z, int e) { return {std::scalbn(z.re, e), std::scalbn(z.im, e)}; }

// num / den = num * conj(den) / |den|^2, den scaled first. den must not be 0.
inline Complex operator/(Complex num, Complex den) {
  const int e = scale_exponent(den);
  const Complex d = scaled(den, -e);
  const double m = d.re * d.re + d.im * d.im;
  return {std::scalbn((num.re * d.re + num.im * d.im) / m, -e),
          std::scalbn((num.im * d.re - num.re * d.im) / m, -e)};
}

// 1 / z = conj(z) / |z|^2, z scaled first. z must not be 0 (the primitives
// would divide 0 by 0 there).
inline Complex reciprocal(Complex z) {
  const int e = scale_exponent(z);
  const Complex s = scaled(z, -e);
  const double m = s.re * s.re + s.im * s.im;
  return {std::scalbn(s.re / m, -e), std::scalbn(-s.im / m, -e)};
}

// |z| = sqrt(re^2 + im^2), z scaled first; infinite when |z| is beyond the
// largest double.
inline double modulus(Complex z) {
  const int e = scale_exponent(z);
  const Complex s = scaled(z, -e);
  return std::scalbn(std::sqrt(s.re * s.re + s.im * s.im), e);
}

}  // namespace calvox
