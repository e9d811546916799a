#pragma once
// Dense linear algebra for the Newton step of the Iterative Solver.
//
// A SolverMatrix holds J with -F as its last column: m rows, n + 1 columns,
// m >= n. solve_linear_system() equilibrates the rows, eliminates with
// partial pivoting over the n unknown columns and back-substitutes; the
// solution lands in the last row: component j is at(last_row(), j).
//
// How others use it
// -----------------
//   SolverMatrix a;
//   if (!a.create(m, n + 1, &memory)) ... out of memory, nothing kept
//   a.at(i, j) = ...;                    // zero-filled on creation
//   if (!solve_linear_system(a, ev)) ... singular (exact zero pivot) or an
//                                        // evaluation error (left pending in ev)
//   double d0 = a.at(a.last_row(), 0);
//
// All work is in place in one allocation; rows are swapped physically. The
// allocation outlives clear() and is reused by the next create() that fits
// in it, so a run of solves of one size allocates once; the budget is
// charged and given back at every create() and clear() all the same.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "console/memory.h"

namespace calvox {

class Evaluator;

class SolverMatrix {
 public:
  // Accounted size of the record besides its elements: last row, last column
  // and the element reference.
  static constexpr std::size_t kHeaderBytes = 8;

  SolverMatrix() = default;
  SolverMatrix(const SolverMatrix&) = delete;
  SolverMatrix& operator=(const SolverMatrix&) = delete;
  SolverMatrix(SolverMatrix&& o) noexcept { *this = std::move(o); }
  SolverMatrix& operator=(SolverMatrix&& o) noexcept {
    if (this != &o) {
      elements_ = std::move(o.elements_);
      capacity_ = std::exchange(o.capacity_, 0);
      last_row_ = std::exchange(o.last_row_, std::int16_t{-1});
      last_column_ = std::exchange(o.last_column_, std::int16_t{-1});
      charge_ = std::move(o.charge_);
    }
    return *this;
  }

  // Makes a zero-filled rows x columns matrix charged against `memory` (null:
  // uncharged), replacing any previous contents. False, with the matrix left
  // empty, when the sizes are not positive, too large for 16-bit indices, or
  // the memory runs out.
  bool create(int rows, int columns, Memory* memory);
  // Empties the matrix and gives back its charge (the allocation is kept for
  // reuse).
  void clear();

  bool empty() const { return last_row_ < 0; }
  int rows() const { return last_row_ + 1; }
  int columns() const { return last_column_ + 1; }
  // R = rows - 1 and C = columns - 1 (-1 when empty).
  int last_row() const { return last_row_; }
  int last_column() const { return last_column_; }

  // Element (i, j), row-major at i * columns() + j.
  double& at(int i, int j) { return elements_[index(i, j)]; }
  double at(int i, int j) const { return elements_[index(i, j)]; }
  double* row(int i) { return &elements_[index(i, 0)]; }
  const double* row(int i) const { return &elements_[index(i, 0)]; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(last_column_ + 1) +
           static_cast<std::size_t>(j);
  }

  // Allocated with calloc, which gives null instead of throwing when the
  // heap runs out; freed with free.
  struct FreeElements {
    void operator()(double* p) const noexcept;
  };
  std::unique_ptr<double[], FreeElements> elements_;
  std::size_t capacity_ = 0;  // elements allocated
  std::int16_t last_row_ = -1;
  std::int16_t last_column_ = -1;
  MemoryCharge charge_;
};

// Solves the system whose coefficients are columns 0 .. C - 1 and whose
// right-hand side is column C, for the C unknowns, in place:
//  1. row equilibration: each row scaled by 1 / its largest coefficient
//     magnitude (rows of zero coefficients are left as they are);
//  2. forward elimination with partial pivoting (first row wins ties);
//  3. back substitution into the last row.
// Rows beyond the first C take part in equilibration, pivoting and
// elimination but add no equation of their own. True on success; false when
// a pivot is exactly zero, when the matrix has fewer rows than unknowns, or
// when an evaluation error is pending after a stage (an overflow or invalid
// operation in the matrix is recorded in `ev` first: kStatusExponentOverflow
// and kStatusArgumentError).
bool solve_linear_system(SolverMatrix& a, Evaluator& ev);

}  // namespace calvox
