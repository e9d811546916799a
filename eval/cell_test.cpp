/*
 * Checks the cell helpers on cells built locally, with no evaluator or rule involved. The state
 * decides whether a value counts at all, and the value itself then decides between number and
 * symbol, so the tests vary the two separately. Owners are compared by address and never
 * dereferenced.
 */
#include "eval/cell.h"

#include <gtest/gtest.h>

#include <limits>

namespace calvox {
namespace {

TEST(Cell, NewCellIsUnknownZeroWithoutOwner) {
  ValueCell c;
  EXPECT_EQ(c.state, kUnknown);
  EXPECT_EQ(c.value, 0.0);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c.owner));
  EXPECT_EQ(classify(&c), kClassMissing);  // unknown even though the value is a number
  EXPECT_FALSE(numeric_value_of(&c).has_value());
}

TEST(Cell, ResetMapsEveryState) {
  // State 9 also satisfies reset_cell's >= kComputed test, so it must be handled first; otherwise
  // the user's input would be lost as unknown.
  const struct {
    std::int16_t before, after;
  } cases[] = {{kConstant, kConstant},
               {kInput, kInput},
               {kGuess, kGuess},
               {kComputed, kUnknown},
               {kResidual, kUnknown},
               {kComputedError, kUnknown},
               {kComputedOverdefined, kUnknown},
               {kInputOverdefined, kInput},
               {kUnknown, kUnknown},
               {kError, kUnknown},
               {kUnitError, kUnknown}};
  for (const auto& c : cases) {
    ValueCell cell{c.before, 3.0, {}};
    reset_cell(cell);
    EXPECT_EQ(cell.state, c.after) << c.before;
    // Reset changes the state alone; the old number stays behind, unreadable through
    // numeric_value_of once the state is 10.
    EXPECT_EQ(cell.value, 3.0);
  }
}

TEST(Cell, InputAndOutputStates) {
  // The range includes 6, which has no enumerator, and 3: a guess is neither input nor output.
  for (std::int16_t s = 1; s <= 12; ++s) {
    ValueCell c{s, 0.0, {}};
    EXPECT_EQ(is_input(c), s == 2 || s == 9) << s;
    EXPECT_EQ(is_output(c), s == 4 || s == 7 || s == 8) << s;
  }
}

TEST(Cell, CopyKeepsTargetOwnerAndSetComputed) {
  // Owners only by address.
  ValueCell owner_a, owner_b;
  ValueCell a{kInput, 5.0, &owner_a}, b{kUnknown, 0.0, &owner_b};
  copy_cell(a, b);
  EXPECT_EQ(b.state, kInput);
  EXPECT_EQ(b.value, 5.0);
  // The variant comparison checks both the alternative held and the pointer.
  EXPECT_EQ(b.owner, CellOwner(&owner_b));
  set_computed_symbol(b, 42);
  EXPECT_EQ(b.state, kComputed);
  EXPECT_EQ(symbol_of(&b), 42);
  set_computed_value(b, 1.5);
  EXPECT_EQ(*numeric_value_of(&b), 1.5);
  EXPECT_EQ(symbol_of(&b), 0);
}

TEST(Cell, ClassifyAndEquality) {
  ValueCell n1 = make_constant_cell(1000000.0);
  ValueCell n2 = make_constant_cell(1000000.9);
  ValueCell n3 = make_constant_cell(1000002.0);
  ValueCell s1 = make_constant_symbol_cell(3);
  ValueCell s2 = make_constant_symbol_cell(3);
  ValueCell s3 = make_constant_symbol_cell(4);
  ValueCell inf = make_constant_cell(std::numeric_limits<double>::infinity());
  ValueCell unknown;
  EXPECT_EQ(classify(nullptr), kClassMissing);
  EXPECT_EQ(classify(&n1), kClassNumeric);
  EXPECT_EQ(classify(&s1), kClassSymbolic);
  EXPECT_EQ(classify(&inf), kClassSymbolic);
  EXPECT_EQ(symbol_of(nullptr), 0);

  // The ratio differs from 1 by 9e-7, within the 1e-6 tolerance; for n3 it differs by 2e-6.
  EXPECT_TRUE(cells_equal(&n1, &n2));
  EXPECT_FALSE(cells_equal(&n1, &n3));
  EXPECT_TRUE(cells_equal(&s1, &s2));
  EXPECT_FALSE(cells_equal(&s1, &s3));
  EXPECT_FALSE(cells_equal(&n1, &s1));  // mixed: not equal, no error to report
  // Both values are 0.0, yet without a known state a cell does not even equal itself.
  EXPECT_FALSE(cells_equal(&unknown, &unknown));
  EXPECT_FALSE(cells_equal(&n1, nullptr));
}

}  // namespace
}  // namespace calvox
