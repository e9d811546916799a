#include "app/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace calvox {
namespace {

TEST(Plot, AxesHaveRoundTicksAtTheEnds) {
  struct Case {
    double low, high;
    int max_ticks;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 1, 5, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
      {0.3, 9.7, 4, {0, 2.5, 5, 7.5, 10}},
      {-163, 361, 6, {-200, -100, 0, 100, 200, 300, 400}},
      {5, 5, 4, {4.5, 4.75, 5, 5.25, 5.5}},  // one value: widened by a tenth
      {0, 0, 2, {-1, 0, 1}},
      {1e-9, 3e-9, 2, {1e-9, 2e-9, 3e-9}},
  };
  for (const Case& c : cases) {
    const Axis a = make_axis(c.low, c.high, c.max_ticks);
    ASSERT_EQ(a.ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_NEAR(a.ticks[i], c.ticks[i], 1e-12 * std::fabs(c.ticks[i]));
    EXPECT_EQ(a.low, a.ticks.front());
    EXPECT_EQ(a.high, a.ticks.back());
    EXPECT_LE(a.low, c.low);
    EXPECT_GE(a.high, c.high);
    EXPECT_LE(static_cast<int>(a.ticks.size()) - 1, c.max_ticks);
  }
  EXPECT_DOUBLE_EQ(make_axis(0, 10, 5).fraction(7.5), 0.75);
}

TEST(Plot, TickLabelsShowWhatTheStepNeeds) {
  EXPECT_EQ(tick_label(0.6000000000000001, 0.2), "0.6");
  EXPECT_EQ(tick_label(7.5, 2.5), "7.5");
  EXPECT_EQ(tick_label(1, 0.25), "1.00");
  EXPECT_EQ(tick_label(-200, 100), "-200");
  EXPECT_EQ(tick_label(-1e-17, 0.1), "0.0");  // no "-0.0"
  EXPECT_EQ(tick_label(2e-9, 2e-9), "2e-09");
  EXPECT_EQ(tick_label(3e10, 1e10), "3e+10");
}

// Rows of a table varying a (3 values) and then t (4 values): row n has
// a = (n - 1) / 4 and t = (n - 1) % 4; y = 10 a + t, z = t.
TableReport grid() {
  TableReport r;
  r.columns = {{"t", "s", true, true}, {"y", "m", false, true}, {"z", "", false, true}};
  r.varied_columns = {3, 0};  // a is no column
  r.dimension_sizes = {3, 4};
  for (int n = 1; n <= 12; ++n) {
    TableRow row;
    row.number = n;
    row.outcome = TableRow::Outcome::kSolved;
    const double a = (n - 1) / 4, t = (n - 1) % 4;
    row.cells = {{TableCell::Kind::kNumber, 0, t},
                 {TableCell::Kind::kNumber, 0, 10 * a + t},
                 {TableCell::Kind::kNumber, 0, t}};
    r.rows.push_back(row);
  }
  return r;
}

TEST(Plot, CurvesFollowTheVariedX) {
  TableReport r = grid();
  Plot p;
  ASSERT_EQ(make_plot(r, {{"y", "z"}, "t"}, p), "");
  EXPECT_EQ(p.x_name, "t");
  EXPECT_EQ(p.x_unit, "s");
  ASSERT_EQ(p.series.size(), 2u);
  EXPECT_EQ(p.series[0].unit, "m");
  // One curve per value of a, t along each.
  ASSERT_EQ(p.series[0].curves.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_EQ(p.series[0].curves[c].size(), 4u);
    EXPECT_EQ(p.series[0].curves[c][3].y, 10.0 * static_cast<double>(c) + 3);
  }
  // A row without a number breaks the curve; symbols and nan count as none.
  r.rows[5].outcome = TableRow::Outcome::kStopped;
  r.rows[5].cells = {{TableCell::Kind::kNumber, 0, 1}, {}, {}};
  r.rows[9].cells[1].number = NAN;
  ASSERT_EQ(make_plot(r, {{"y"}, "t"}, p), "");
  std::vector<std::size_t> sizes;
  for (const auto& c : p.series[0].curves) sizes.push_back(c.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 1, 2, 1, 2}));
  EXPECT_EQ(p.series[0].point_count(), 10u);
  // X not varied: the curves run along the last --vary.
  ASSERT_EQ(make_plot(grid(), {{"t"}, "y"}, p), "");
  EXPECT_EQ(p.series[0].curves.size(), 3u);
  EXPECT_EQ(make_plot(grid(), {{"y"}, "q"}, p), "--plot: no column 'q'");
  EXPECT_EQ(make_plot(grid(), {{"q"}, "t"}, p), "--plot: no column 'q'");
}

}  // namespace
}  // namespace calvox
