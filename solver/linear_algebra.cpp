#include "solver/linear_algebra.h"

#include <algorithm>
#include <cmath>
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
// elements, the first one met, as the floating-point capture would have; then
// reports whether any evaluation error is pending.
[[gnu::always_inline]] inline bool stage_failed(const SolverMatrix& a, Evaluator& ev) {
  if (ev.error() != 0) return true;
  // Almost always every element is finite: one pass without a branch per
  // element says so, before the search for the first one that is not.
  const double* elements = a.row(0);
  const std::size_t count =
      static_cast<std::size_t>(a.rows()) * static_cast<std::size_t>(a.columns());
  bool any = false;
  for (std::size_t k = 0; k < count; ++k) any |= is_non_numeric(elements[k]);
  if (!any) return false;
  for (int i = 0; i <= a.last_row(); ++i) {
    for (int j = 0; j <= a.last_column(); ++j) {
      const double x = a.at(i, j);
      if (std::isfinite(x)) continue;
      ev.note_error(std::isnan(x) ? kStatusArgumentError : kStatusExponentOverflow);
      return true;
    }
  }
  return false;
}

}  // namespace

bool solve_linear_system(SolverMatrix& a, Evaluator& ev) {
  if (a.empty()) return false;
  const int R = a.last_row();
  const int C = a.last_column();  // number of unknowns
  if (R + 1 < C) return false;    // fewer equations than unknowns
  const int width = C + 1;

  // 1. Row equilibration over the unknown columns.
  for (int i = 0; i <= R; ++i) {
    double* row = a.row(i);
    double s = 0.0;
    for (int j = 0; j < C; ++j) s = std::max(s, std::fabs(row[j]));
    if (s != 0.0) {
      const double scale = 1.0 / s;
      for (int j = 0; j < width; ++j) row[j] *= scale;
    }
  }
  if (stage_failed(a, ev)) return false;

  // 2. Forward elimination with partial pivoting.
  for (int k = 0; k < C; ++k) {
    int p = k;
    double largest = 0.0;
    for (int i = k; i <= R; ++i) {
      const double v = std::fabs(a.at(i, k));
      if (v > largest) {
        largest = v;
        p = i;
      }
    }
    if (p != k) std::swap_ranges(a.row(k), a.row(k) + width, a.row(p));
    double* pivot_row = a.row(k);
    if (pivot_row[k] == 0.0) return false;
    const double inverse = 1.0 / pivot_row[k];
    for (int j = 0; j < width; ++j) pivot_row[j] *= inverse;
    for (int i = k + 1; i <= R; ++i) {
      double* row = a.row(i);
      const double f = -row[k];
      if (f == 0.0) continue;  // adding zero times the pivot row changes nothing
      for (int j = 0; j < width; ++j) row[j] += f * pivot_row[j];
    }
  }
  if (stage_failed(a, ev)) return false;

  // 3. Back substitution; the last row becomes the solution store.
  double* solution = a.row(R);
  for (int k = C - 1; k >= 0; --k) {
    const double* row = a.row(k);
    double sum = row[C];
    for (int j = k + 1; j < C; ++j) sum -= solution[j] * row[j];
    solution[k] = sum;
  }
  if (stage_failed(a, ev)) return false;
  return true;
}

}  // namespace calvox
