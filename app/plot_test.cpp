/*
 * Checks how axes are made, how their ticks are labelled and how table rows become curves. The
 * axis tests run tables of hand-written cases through make_axis, make_log_axis and the label
 * functions. The plot tests build a twelve-row table with grid(), pass it through make_plot and
 * read back the series, the labels and the note. make_plot returns its error text, empty on
 * success, so the tests assert an empty result before they look at the plot.
 */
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
    // Limits the steps between ticks, not the ticks: {0, 1, 5} gives six ticks and five steps.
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
      {-10, 40, 2, {-50, 0, 50}},  // the next round step that fits, not ten times it
  };
  for (const Case& c : cases) {
    const Axis a = make_axis(c.low, c.high, c.max_ticks);
    // Must stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(a.ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    // The tolerance is relative, so a tick expected at 0 must be exactly 0, and one at 1e-9 may be
    // off by 1e-21 at most.
    for (std::size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_NEAR(a.ticks[i], c.ticks[i], 1e-12 * std::fabs(c.ticks[i]));
    // Exact equality, as the axis ends are the outer ticks themselves and not the data limits.
    EXPECT_EQ(a.low, a.ticks.front());
    EXPECT_EQ(a.high, a.ticks.back());
    EXPECT_LE(a.low, c.low);
    EXPECT_GE(a.high, c.high);
    EXPECT_LE(static_cast<int>(a.ticks.size()) - 1, c.max_ticks);
  }
  // The axis runs from 0 to 10, so 7.5 lies at 7.5 / 10 of its length.
  EXPECT_DOUBLE_EQ(make_axis(0, 10, 5).fraction(7.5), 0.75);
}

TEST(Plot, TickLabelsShowWhatTheStepNeeds) {
  struct Case {
    double value, step;
    const char* label;
  };
  // The step sets the decimals, not the value: 1 reads "1.00" with step 0.25 because 0.25 needs
  // two. Zero stays a bare "0" even with step 0.5.
  const Case cases[] = {
      {0.6000000000000001, 0.2, "0.6"},
      {7.5, 2.5, "7.5"},
      {1, 0.25, "1.00"},
      {-200, 100, "-200"},
      {0, 0.5, "0"},
      {-1e-17, 0.1, "0"},  // zero but for rounding, and no "-0"
      {2e-9, 2e-9, "2e-09"},
      {3e10, 1e10, "3e+10"},
      {100000001, 1, "1.00000001e+08"},
      {1.0000000005, 5e-10, "1.0000000005"},
  };
  for (const Case& c : cases) EXPECT_EQ(tick_label(c.value, c.step), c.label) << c.value;
}

TEST(Plot, TickLabelsTellTinySpansApart) {
  // Spans that are small beside their values, or near the ends of what a double resolves. With six
  // significant digits each tick from 1e8 to 1e8 + 3 would read "1e+08".
  const double spans[][2] = {
      {1 - 1e-9, 1 + 1e-9}, {1e8, 1e8 + 3}, {-2e-12, 3e-12}, {0, 1e-300}, {1e15, 1e15 + 4}};
  for (const auto& [low, high] : spans) {
    const Axis a = make_axis(low, high, 6);
    const std::vector<std::string> labels = tick_labels(a);
    ASSERT_EQ(labels.size(), a.ticks.size());
    for (std::size_t i = 1; i < labels.size(); ++i)
      EXPECT_NE(labels[i], labels[i - 1]) << low << " " << high;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (a.ticks[i] == 0) {
        EXPECT_EQ(labels[i], "0");
      }
    }
  }
}

TEST(Plot, LogarithmicAxes) {
  struct Case {
    double low, high;
    int max_ticks;
    std::vector<double> ticks;
    // Powers of ten here carry no plus sign ("1e10"), unlike the "3e+10" of a linear axis.
    std::vector<std::string> labels;
  };
  // Short ranges get ticks at 1, 2 and 5 times a power of ten: 2 to 80 ends at 100, the next such
  // value. Longer ones get whole decades, or several per step: 1e-30 to 1e30 spans 60 decades, so
  // a limit of 6 leads to steps of ten decades. The single value 5 is widened to its neighbours 2
  // and 10.
  const Case cases[] = {
      {2, 80, 8, {2, 5, 10, 20, 50, 100}, {"2", "5", "10", "20", "50", "100"}},
      {0.1, 2, 8, {0.1, 0.2, 0.5, 1, 2}, {"0.1", "0.2", "0.5", "1", "2"}},  // ends on the data
      {0.003,
       4e5,
       10,
       {1e-3, 1e-2, 0.1, 1, 10, 1e2, 1e3, 1e4, 1e5, 1e6},
       {"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000", "100000", "1000000"}},
      {1e-30,
       1e30,
       6,
       {1e-30, 1e-20, 1e-10, 1, 1e10, 1e20, 1e30},
       {"1e-30", "1e-20", "1e-10", "1", "1e10", "1e20", "1e30"}},
      {5, 5, 4, {2, 5, 10}, {"2", "5", "10"}},
  };
  for (const Case& c : cases) {
    const Axis a = make_log_axis(c.low, c.high, c.max_ticks);
    ASSERT_EQ(a.ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_NEAR(a.ticks[i], c.ticks[i], 1e-12 * c.ticks[i]);
    EXPECT_EQ(tick_labels(a), c.labels);
    EXPECT_LE(a.low, c.low);
    EXPECT_GE(a.high, c.high);
  }
  const Axis a = make_log_axis(1, 100, 4);
  // Positions go by logarithm: 10 is one of the two decades between 1 and 100.
  EXPECT_DOUBLE_EQ(a.fraction(10), 0.5);
}

// Rows of a table varying a (3 values) and then t (4 values): row n has
// a = (n - 1) / 4 and t = (n - 1) % 4; y = 10 a + t, z = t.
TableCell number_cell(double x) {
  TableCell c;
  c.kind = TableCell::Kind::kNumber;
  c.number = x;
  return c;
}

TableReport grid() {
  TableReport r;
  r.columns = {{"t", "s", true, true},
               {"y", "m", false, true},
               {"z", "", false, true},
               {"a", "K", true, false}};
  // Column indices, slowest first: a (3), then t (0). The sizes below follow the same order, and
  // their product is the number of rows.
  r.varied_columns = {3, 0};
  r.dimension_sizes = {3, 4};
  for (int n = 1; n <= 12; ++n) {
    TableRow row;
    row.number = n;
    row.outcome = TableRow::Outcome::kSolved;
    // The division is meant to be in integers, before the conversion to double: row 6 gives a = 5
    // / 4 = 1 and t = 5 % 4 = 1.
    const double a = (n - 1) / 4, t = (n - 1) % 4;
    // The a cell is shifted by 0.5 and the y cell is not, so the group labels read 0.5, 1.5 and
    // 2.5 while y starts at 0, 10 and 20.
    row.cells = {number_cell(t), number_cell(10 * a + t), number_cell(t), number_cell(a + 0.5)};
    r.rows.push_back(row);
  }
  return r;
}

std::vector<std::string> labels(const Plot& p) {
  std::vector<std::string> out;
  for (const PlotSeries& s : p.series) out.push_back(s.label());
  return out;
}

TEST(Plot, EachGroupOfRowsIsASeries) {
  TableReport r = grid();
  Plot p;
  ASSERT_EQ(make_plot(r, {{"y", "z"}, "t"}, p), "");
  EXPECT_EQ(p.x_name, "t");
  EXPECT_EQ(p.x_unit, "s");
  // All groups of the first column come before those of the second. z has no unit, so its label
  // has no brackets.
  EXPECT_EQ(labels(p),
            (std::vector<std::string>{"y [m] (a = 0.5 K)", "y [m] (a = 1.5 K)", "y [m] (a = 2.5 K)",
                                      "z (a = 0.5 K)", "z (a = 1.5 K)", "z (a = 2.5 K)"}));
  // t along each curve.
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_EQ(p.series[c].curves.size(), 1u);
    ASSERT_EQ(p.series[c].curves[0].size(), 4u);
    // The last point of curve c has t = 3, which makes y = 3, 13 and 23.
    EXPECT_EQ(p.series[c].curves[0][3].y, 10.0 * static_cast<double>(c) + 3);
  }
  // A row without a number breaks its group's curve; symbols and nan count as none.
  r.rows[5].outcome = TableRow::Outcome::kStopped;
  // Row 6 has a = 1 and t = 1, so the second group keeps t = 0 before the gap and t = 2, 3 after
  // it: sizes 1 and 2.
  r.rows[5].cells = {number_cell(1), {}, {}, number_cell(1.5)};
  // Row 10 is the t = 1 row of the third group, which splits in the same way.
  r.rows[9].cells[1].number = NAN;
  ASSERT_EQ(make_plot(r, {{"y"}, "t"}, p), "");
  std::vector<std::vector<std::size_t>> sizes;
  for (const PlotSeries& s : p.series) {
    sizes.emplace_back();
    for (const auto& c : s.curves) sizes.back().push_back(c.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::vector<std::size_t>>{{4}, {1, 2}, {1, 2}}));
  // X not varied: the curves run along the last --vary, the groups are t's values.
  ASSERT_EQ(make_plot(grid(), {{"t"}, "y"}, p), "");
  ASSERT_EQ(p.series.size(), 3u);
  EXPECT_EQ(p.series[2].label(), "t [s] (a = 2.5 K)");
  // One group: no group text.
  TableReport one = grid();
  // The product stays 12, so the rows still fill the table, now as a single group.
  one.dimension_sizes = {1, 12};
  ASSERT_EQ(make_plot(one, {{"y"}, "t"}, p), "");
  EXPECT_EQ(labels(p), std::vector<std::string>{"y [m]"});
  EXPECT_EQ(make_plot(grid(), {{"y"}, "q"}, p), "--plot: no column 'q'");
  EXPECT_EQ(make_plot(grid(), {{"q"}, "t"}, p), "--plot: no column 'q'");
}

TEST(Plot, LogAxesLeaveOutWhatIsNotPositive) {
  Plot p;
  PlotRequest request{{"y"}, "t", true, false};
  // The rows with t = 0 are 1, 5 and 9, one in each group, so each curve keeps 3 of its 4 points.
  ASSERT_EQ(make_plot(grid(), request, p), "");  // t = 0 in 3 rows
  EXPECT_EQ(p.left_out, 3u);
  EXPECT_EQ(p.series[0].point_count(), 3u);
  EXPECT_EQ(p.note(), "note: 3 points left out: not positive on a logarithmic axis");
  request.log_x = false;
  // p still holds the earlier result, so the empty note also shows that the count starts afresh on
  // each call.
  ASSERT_EQ(make_plot(grid(), request, p), "");
  EXPECT_EQ(p.note(), "");
}

}  // namespace
}  // namespace calvox
