#include "solver/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "eval/evaluator.h"
#include "eval/status.h"
#include "eval/value.h"

namespace calvox {

bool SolverMatrix::create(int rows, int columns, Memory* memory) {
  clear();
  if (rows < 1 || columns < 1 || rows > 32767 || columns > 32767) return false;
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (!charge_.take(memory, kHeaderBytes + count * sizeof(double))) return false;
  if (count <= capacity_) {
    std::fill_n(elements_.get(), count, 0.0);
  } else {
    // All bits zero is 0.0 in IEEE 754.
    elements_.reset();
    capacity_ = 0;
    elements_.reset(static_cast<double*>(std::calloc(count, sizeof(double))));
    if (!elements_) {
      charge_.reset();
      return false;
    }
    capacity_ = count;
  }
  last_row_ = static_cast<std::int16_t>(rows - 1);
  last_column_ = static_cast<std::int16_t>(columns - 1);
  return true;
}

void SolverMatrix::FreeElements::operator()(double* p) const noexcept { std::free(p); }

void SolverMatrix::clear() {
  charge_.reset();
  last_row_ = -1;
  last_column_ = -1;
}

namespace {

// Records an overflow (an infinity) or an invalid operation (a NaN) among the
// `count` elements from `elements` (row-major), the first one met, as the
// floating-point capture would have; then reports whether any evaluation
// error is pending.
[[gnu::always_inline]] inline bool stage_failed(const double* elements, std::size_t count,
                                                Evaluator& ev) {
  if (ev.error() != 0) return true;
  // Almost always every element is finite: one pass without a branch per
  // element says so, before the search for the first one that is not. An
  // exponent of all ones (an infinity or a NaN) carries into the sign bit
  // when one is added to it; no other exponent does.
  constexpr std::uint64_t kExponent = 0x7FF0'0000'0000'0000;
  constexpr std::uint64_t kExponentOne = 0x0010'0000'0000'0000;
  std::uint64_t carries = 0;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < count; ++k)
    carries |= (value_bits(elements[k]) & kExponent) + kExponentOne;
  if ((carries >> 63) == 0) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const double x = elements[k];
    if (std::isfinite(x)) continue;
    ev.note_error(std::isnan(x) ? kStatusArgumentError : kStatusExponentOverflow);
    return true;
  }
  return false;
}

// The three stages on a matrix of R + 1 rows and C + 1 columns, R >= C - 1.
// kR and kC fix R and C for the common small systems, whose loops then
// unroll and whose elements sit at constant offsets; -1 reads them from the
// matrix. Every size runs the same operations in the same order. The loops
// have at most four trips at the fixed sizes, which the pragmas unroll
// completely (the general form's by four).
template <int kR, int kC>
[[gnu::always_inline]] inline bool solve_in_place(SolverMatrix& a, Evaluator& ev) {
  const int R = kR >= 0 ? kR : a.last_row();
  const int C = kC >= 0 ? kC : a.last_column();  // number of unknowns
  const int width = C + 1;
  double* const m = a.row(0);
  const std::size_t count = static_cast<std::size_t>(R + 1) * static_cast<std::size_t>(width);
  const auto row = [m, width](int i) { return m + static_cast<std::ptrdiff_t>(i) * width; };

#pragma GCC unroll 4
  // 1. Row equilibration over the unknown columns.
  for (int i = 0; i <= R; ++i) {
    double* r = row(i);
    double s = 0.0;
#pragma GCC unroll 4
    for (int j = 0; j < C; ++j) s = std::max(s, std::fabs(r[j]));
    if (s != 0.0) {
      const double scale = 1.0 / s;
#pragma GCC unroll 4
      for (int j = 0; j < width; ++j) r[j] *= scale;
    }
  }
  if (stage_failed(m, count, ev)) return false;

#pragma GCC unroll 4
  // 2. Forward elimination with partial pivoting.
  for (int k = 0; k < C; ++k) {
    int p = k;
    double largest = 0.0;
#pragma GCC unroll 4
    for (int i = k; i <= R; ++i) {
      const double v = std::fabs(row(i)[k]);
      if (v > largest) {
        largest = v;
        p = i;
      }
    }
    double* pivot_row = row(k);
    if (p != k) std::swap_ranges(pivot_row, pivot_row + width, row(p));
    if (pivot_row[k] == 0.0) return false;
    const double inverse = 1.0 / pivot_row[k];
#pragma GCC unroll 4
    for (int j = 0; j < width; ++j) pivot_row[j] *= inverse;
#pragma GCC unroll 4
    for (int i = k + 1; i <= R; ++i) {
      double* r = row(i);
      const double f = -r[k];
      if (f == 0.0) continue;  // adding zero times the pivot row changes nothing
#pragma GCC unroll 4
      for (int j = 0; j < width; ++j) r[j] += f * pivot_row[j];
    }
  }
  if (stage_failed(m, count, ev)) return false;

  // 3. Back substitution; the last row becomes the solution store.
  double* solution = row(R);
#pragma GCC unroll 4
  for (int k = C - 1; k >= 0; --k) {
    const double* r = row(k);
    double sum = r[C];
#pragma GCC unroll 4
    for (int j = k + 1; j < C; ++j) sum -= solution[j] * r[j];
    solution[k] = sum;
  }
  return !stage_failed(m, count, ev);
}

}  // namespace

bool solve_linear_system(SolverMatrix& a, Evaluator& ev) {
  if (a.empty()) return false;
  const int R = a.last_row();
  const int C = a.last_column();
  if (R + 1 < C) return false;  // fewer equations than unknowns
  if (R + 1 == C) {
    // As many residuals as guesses, the usual case.
    switch (C) {
      case 1: return solve_in_place<0, 1>(a, ev);
      case 2: return solve_in_place<1, 2>(a, ev);
      case 3: return solve_in_place<2, 3>(a, ev);
      default: break;
    }
  }
  return solve_in_place<-1, -1>(a, ev);
}

}  // namespace calvox
