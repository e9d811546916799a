/*
 * Compares two cells by the sum of their class codes.
 */
#include "eval/cell.h"

#include "eval/approx.h"

namespace calvox {

bool cells_equal(const ValueCell* a, const ValueCell* b) {
  // Only matching classes sum to 2 or 200; mixed gives 101, and a missing cell at most 100.
  switch (classify(a) + classify(b)) {
    case 2 * kClassNumeric: return approx_equal(a->value, b->value);
    case 2 * kClassSymbolic: return symbol_handle_of(a->value) == symbol_handle_of(b->value);
    default: return false;
  }
}

}  // namespace calvox
