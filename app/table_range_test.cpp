/*
 * Checks how range texts are cut into parts and how the numbers or list items of a range come back
 * out of it. The parsing cases stop at the parts, which stay unevaluated texts; the range cases
 * pass numbers straight to the make functions, so neither half needs a loaded model. Doubles are
 * compared for exact equality, because the tolerance belongs in choosing the last value and not in
 * the results.
 */
#include "app/table_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace calvox {
namespace {

using Kind = RangeSyntax::Kind;

TEST(TableRange, ParsesTheThreeForms) {
  struct Case {
    const char* text;
    Kind kind;
    std::vector<std::string> parts;
  };
  // Parts are compared with their blanks: the third item of "1,2.5, 3" stays " 3", since parsing
  // cuts without trimming.
  const Case cases[] = {
      {"5", Kind::kList, {"5"}},
      {"1,2.5, 3", Kind::kList, {"1", "2.5", " 3"}},
      // Commas and colons inside parentheses belong to the value.
      {"MAX(1,2),(1, 2),'red", Kind::kList, {"MAX(1,2)", "(1, 2)", "'red"}},
      {"0:1:0.1", Kind::kStepped, {"0", "1", "0.1"}},
      {"-1:2*PI():PI()/4", Kind::kStepped, {"-1", "2*PI()", "PI()/4"}},
      {"0:10/11", Kind::kCounted, {"0", "10", "11"}},
      // The last "/" outside parentheses starts COUNT.
      {"0:(PI()/2)/5", Kind::kCounted, {"0", "(PI()/2)", "5"}},
      {"0:10/2/5", Kind::kCounted, {"0", "10/2", "5"}},
  };
  for (const Case& c : cases) {
    RangeSyntax r;
    EXPECT_EQ(parse_range(c.text, r), "") << c.text;
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.parts, c.parts) << c.text;
  }
  // The trailing comma in "1," fails because the text after the last comma counts as an item too.
  // "0:1/" has its colon and slash, so it is cut into three parts first and only then refused for
  // the blank COUNT.
  const std::pair<const char*, const char*> bad[] = {
      {"", "no values"},
      {"  ", "no values"},
      {"1,,2", "an empty value in the list"},
      {"1,", "an empty value in the list"},
      {"0:1", "not FROM:TO:STEP or FROM:TO/COUNT"},
      {"0:1:2:3", "not FROM:TO:STEP or FROM:TO/COUNT"},
      {"0::1", "not FROM:TO:STEP or FROM:TO/COUNT (a part is missing)"},
      {"0:1/", "not FROM:TO:STEP or FROM:TO/COUNT (a part is missing)"},
  };
  for (const auto& [text, why] : bad) {
    RangeSyntax r;
    EXPECT_EQ(parse_range(text, r), why) << text;
  }
}

// For numeric ranges only: value() works from the ends and the step and does not look at list
// items.
std::vector<double> values(const ValueRange& r) {
  std::vector<double> v;
  for (std::int64_t i = 0; i < r.size(); ++i) v.push_back(r.value(i));
  return v;
}

TEST(TableRange, SteppedRangesDoNotPileUpErrors) {
  struct Case {
    double from, to, step;
    std::vector<double> want;
  };
  // For 0:0.7:0.1 the quotient is 6.999999999999999; the tolerance lifts it past 7 before the
  // floor, giving 8 values. For 0:1:0.3 the floor of 3.33 is 3, and 3 * 0.3 is too far from 1 to
  // be replaced by TO.
  const Case cases[] = {
      // 0.1 + 0.1 + 0.1 is 0.30000000000000004, and 3 * 0.1 too: TO is kept.
      {0, 0.3, 0.1, {0, 0.1, 0.2, 0.3}},
      // (0.3 - 0) / 0.1 is 2.9999999999999996: the last value is still there.
      {0, 0.7, 0.1, {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.7}},
      {1, 0, -0.25, {1, 0.75, 0.5, 0.25, 0}},
      // TO is not on a step: the last step before it ends the range.
      {0, 1, 0.3, {0, 0.3, 0.6, 0.8999999999999999}},
      {2, 2, 1, {2}},
  };
  for (const Case& c : cases) {
    ValueRange r;
    ASSERT_EQ(ValueRange::make_stepped(c.from, c.to, c.step, 100, r), "") << c.to;
    EXPECT_EQ(values(r), c.want) << c.from << ":" << c.to << ":" << c.step;
  }
  // Value i is FROM + i*STEP: after a million steps it is still exact.
  ValueRange big;
  ASSERT_EQ(ValueRange::make_stepped(0, 100000, 0.1, 2000000, big), "");
  EXPECT_EQ(big.size(), 1000001);
  EXPECT_EQ(big.value(123457), 123457 * 0.1);
  EXPECT_EQ(big.value(big.size() - 1), 100000);
  // Only the last value is replaced by TO, so an inner value keeps the rounding of 3 * 0.1.
  EXPECT_EQ(big.text(3), "0.30000000000000004");

  const struct {
    double from, to, step;
    const char* why;
  } bad[] = {
      {0, 1, 0, "STEP must not be 0"},
      {0, 1, -0.5, "the range is empty (STEP leads away from TO)"},
      {0, 1000, 1, "more than 100 values"},
      {0, INFINITY, 1, "FROM, TO and STEP must be finite numbers"},
      {0, 1e300, 1e-300, "too many values"},
  };
  // The limit is 100, and 0:1000:1 would hold 1001 values. 1e300 / 1e-300 overflows to infinity,
  // so it is refused before any count is compared with the limit.
  for (const auto& b : bad) {
    ValueRange r;
    EXPECT_EQ(ValueRange::make_stepped(b.from, b.to, b.step, 100, r), b.why) << b.to;
  }
}

TEST(TableRange, CountedRangesIncludeBothEnds) {
  ValueRange r;
  ASSERT_EQ(ValueRange::make_counted(0, 1, 5, 100, r), "");
  EXPECT_EQ(values(r), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  ASSERT_EQ(ValueRange::make_counted(0.1, 0.7, 7, 100, r), "");
  EXPECT_EQ(r.value(0), 0.1);
  EXPECT_EQ(r.value(6), 0.7);
  EXPECT_EQ(r.text(6), "0.7");
  // NaN fails every ordered comparison, which is why the check is written as !(count >= 2). A
  // refused call leaves r as it was.
  for (const double count : {1.0, 2.5, 0.0, -3.0, double{NAN}}) {
    EXPECT_EQ(ValueRange::make_counted(0, 1, count, 100, r),
              "COUNT must be a whole number, at least 2")
        << count;
  }
  EXPECT_EQ(ValueRange::make_counted(0, 1, 101, 100, r), "more than 100 values");
}

// Ranges across most of the doubles: no value overflows, and the texts are
// numbers the program reads back.
TEST(TableRange, RangesAcrossTheWholeScaleDoNotOverflow) {
  struct Case {
    bool counted;
    double from, to, step_or_count;
    std::vector<double> values;
  };
  const double big = 1.7e308;
  // Different steps overflow here. From -5e307 to 5e307 the span fits, but span * 2 does not. From
  // -1e308 to 1.5e308 the span itself is infinite, so half steps of 2.5e307 are used: value 1 is 2
  // * (-5e307 + 2.5e307) = -5e307, and value 3 is counted back from TO.
  const Case cases[] = {
      {true, -big, big, 5, {-big, -8.5e307, 0, 8.5e307, big}},
      {true, big, -big, 3, {big, 0, -big}},
      {true, -5e307, 5e307, 5, {-5e307, -2.5e307, 0, 2.5e307, 5e307}},
      {true, -1e308, 1.5e308, 6, {-1e308, -5e307, 0, 5e307, 1e308, 1.5e308}},
      {false, -0x1p1023, 0x1p1023, 0x1p1022, {-0x1p1023, -0x1p1022, 0, 0x1p1022, 0x1p1023}},
      {false, big, -big, -big, {big, 0, -big}},
  };
  for (const Case& c : cases) {
    ValueRange r;
    const std::string why = c.counted
                                ? ValueRange::make_counted(c.from, c.to, c.step_or_count, 100, r)
                                : ValueRange::make_stepped(c.from, c.to, c.step_or_count, 100, r);
    ASSERT_EQ(why, "") << c.from << (c.counted ? " counted " : " stepped ") << c.step_or_count;
    EXPECT_EQ(values(r), c.values) << c.from << " " << c.step_or_count;
    // The text must read back as the very same double, as it is what gets typed in for the value.
    for (std::int64_t i = 0; i < r.size(); ++i)
      EXPECT_EQ(std::stod(r.text(i)), c.values[static_cast<std::size_t>(i)]) << r.text(i);
  }
}

TEST(TableRange, ListsTypeTheirItems) {
  const ValueRange r = ValueRange::make_list({"1+1", "'red"});
  EXPECT_EQ(r.size(), 2);
  // Callers rely on this flag to choose between the item texts and value().
  EXPECT_FALSE(r.numeric());
  EXPECT_EQ(r.text(0), "1+1");
  EXPECT_EQ(r.text(1), "'red");
}

}  // namespace
}  // namespace calvox
