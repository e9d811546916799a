/*
 * Pins the bit layout of symbolic values and the line between numeric and non-numeric doubles.
 */
#include "eval/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace calvox {
namespace {

TEST(Value, SymbolWordsFromTopDown) {
  const std::uint64_t b = value_bits(make_symbol(0x1234));
  EXPECT_EQ(b >> 48, 0xFFFFu);
  EXPECT_EQ((b >> 32) & 0xFFFF, 1u);
  EXPECT_EQ((b >> 16) & 0xFFFF, 0u);
  EXPECT_EQ(b & 0xFFFF, 0x1234u);
  EXPECT_EQ(symbol_handle_of(make_symbol(0x1234)), 0x1234);
  EXPECT_TRUE(std::isnan(make_symbol(7)));
  EXPECT_TRUE(std::signbit(make_symbol(7)));
  EXPECT_TRUE(is_symbol(make_symbol(0)));
  // A plain quiet NaN is non-numeric but no symbol, since its tag word is 0 and is_symbol compares
  // every bit above the handle.
  EXPECT_FALSE(is_symbol(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(value_bits(make_symbol_tag(1)), 0xFFFF000100000000ULL);
}

// The largest double has top word 0x7FEF, whose complement keeps bit 0x0010 under the mask, so it
// is numeric; infinity has 0x7FF0, which leaves 0.
TEST(Value, NumericTestOnTheExponentField) {
  using L = std::numeric_limits<double>;
  const struct {
    double v;
    bool numeric;
  } cases[] = {
      {0.0, true},
      {-0.0, true},
      {1.0, true},
      {-1e308, true},
      {L::max(), true},
      {L::denorm_min(), true},
      {-L::denorm_min(), true},
      {L::min() / 2, true},
      {L::infinity(), false},
      {-L::infinity(), false},
      {L::quiet_NaN(), false},
      {-L::quiet_NaN(), false},
      {L::signaling_NaN(), false},
      {make_symbol(1), false},
      {make_symbol(0xFFFF), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_numeric(c.v), c.numeric) << c.v;
    EXPECT_EQ(is_non_numeric(c.v), !c.numeric) << c.v;
  }
}

}  // namespace
}  // namespace calvox
