/*
 * Checks the drawn chart as text and the style read from the environment. Most tests draw the two
 * curves of sample() and split the result with lines_of to look at sizes, symbols and the last
 * line. One compares a whole ASCII chart character by character, so a change to the layout or the
 * line drawing shows there first. The style test changes the process environment and clears it at
 * the end.
 */
#include "app/plot_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace calvox {
namespace {

// y = x * x and z = 4 - x over x = 0..2 in steps of 0.5.
Plot sample() {
  Plot p;
  p.x_name = "x";
  p.x_unit = "s";
  // The {{}} makes one empty curve, so curves[0] exists for the loop to fill.
  PlotSeries y{"y", "m", {{}}, ""};
  PlotSeries z{"z", "", {{}}, ""};
  for (int i = 0; i <= 4; ++i) {
    const double x = i * 0.5;
    y.curves[0].push_back({x, x * x});
    z.curves[0].push_back({x, 4 - x});
  }
  p.series = {y, z};
  return p;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Characters, not bytes: the frame and braille characters take three bytes each in UTF-8.
std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(PlotText, AsciiChart) {
  // An ASCII cell holds a single symbol, so where the curves meet the "o" of z, drawn later,
  // replaces the "*" of y.
  const std::string chart = draw_chart(sample(), {40, 16, false, false});
  EXPECT_EQ(chart,
            "4+ooooo                             **\n"
            " |     ooooooo                    **\n"
            " |            oooo              **\n"
            " |                oooooo      **\n"
            " |                      ooooooooo\n"
            "2+                       **      ooooo\n"
            " |                     **\n"
            " |                   **\n"
            " |              *****\n"
            " |     *********\n"
            "0+*****\n"
            " ++-----------------+----------------+\n"
            "  0                 1                2\n"
            "                 x [s]\n"
            "* y [m]   o z\n");
}

TEST(PlotText, SizedToTheTerminal) {
  for (const bool unicode : {false, true})
    for (const auto& [w, h] : {std::pair{40, 16}, {100, 30}, {10, 5}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (unicode ? " unicode" : ""));
      const auto lines = lines_of(draw_chart(sample(), {w, h, unicode, false}));
      // One line is left for the prompt; a tiny terminal gets the smallest chart.
      EXPECT_EQ(static_cast<int>(lines.size()), std::max(h, kMinChartHeight) - 1);
      for (const std::string& l : lines)
        EXPECT_LE(static_cast<int>(glyphs(l)), std::max(w, kMinChartWidth)) << l;
      // sample() has no note, so the legend is the last line.
      EXPECT_EQ(lines.back(), unicode ? "● y [m]   ■ z" : "* y [m]   o z");
    }
}

TEST(PlotText, UnicodeDrawsBrailleAndSymbolsInColour) {
  const std::string chart = draw_chart(sample(), {60, 20, true, true});
  // These two bytes begin U+2800 to U+283F, cells with no dot in the bottom row; neither the frame
  // nor the symbols start with them.
  EXPECT_NE(chart.find("\xe2\xa0"), std::string::npos);  // U+28xx braille
  // The first two series take the first two colours, and each symbol has its own escape and reset.
  EXPECT_NE(chart.find("\x1b[36m●\x1b[0m"), std::string::npos);
  EXPECT_NE(chart.find("\x1b[33m■\x1b[0m"), std::string::npos);
  EXPECT_NE(chart.find("└"), std::string::npos);
  EXPECT_NE(chart.find("┤"), std::string::npos);
  // Without colour there are no escapes at all.
  EXPECT_EQ(draw_chart(sample(), {60, 20, true, false}).find('\x1b'), std::string::npos);
  // Nothing to plot still gives the axes.
  Plot empty = sample();
  // The series stay, only their curves go, so the legend still takes its line and the total is 16
  // - 1.
  for (PlotSeries& s : empty.series) s.curves.clear();
  EXPECT_EQ(lines_of(draw_chart(empty, {40, 16, false, false})).size(), 15u);
}

TEST(PlotText, ConstantSeriesAndLogNotesStayInsideTheFrame) {
  // A range of one value has no height, so the axis must widen it, at zero as well as at either
  // extreme of size.
  for (const double value : {0.0, 9.81, -1e-300, 1e300}) {
    Plot p;
    p.x_name = "x";
    PlotSeries c{"c", "", {{}}, ""};
    for (int i = 0; i < 5; ++i) c.curves[0].push_back({double(i), value});
    p.series = {c};
    const std::vector<std::string> lines = lines_of(draw_chart(p, {40, 16, false, false}));
    // The plot rows are those above the X axis; the symbol is on one of them,
    // neither the first nor the last.
    std::size_t axis = 0;
    while (axis < lines.size() && lines[axis].find("++-") == std::string::npos) ++axis;
    // The rows below are only looked for above this line, which keeps the "*" of the legend out of
    // the search.
    ASSERT_LT(axis, lines.size()) << value;
    // Starts at 0, so a chart with no symbol at all also fails the first check below.
    std::size_t row = 0;
    for (std::size_t r = 0; r < axis; ++r)
      if (lines[r].find('*') != std::string::npos) row = r;
    EXPECT_GT(row, 0u) << value;
    EXPECT_LT(row, axis - 1) << value;
  }
  Plot p = sample();
  // Set by hand, without make_plot, so the number in the note comes from left_out alone.
  p.log_y = true;
  p.left_out = 2;
  const std::vector<std::string> lines = lines_of(draw_chart(p, {40, 16, false, false}));
  // The note takes its line from the plot rows, not from the prompt: the total is the same as
  // without it.
  EXPECT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines.back(), "note: 2 points left out: not positive on a logarithmic axis");
}

TEST(PlotText, StyleFromTheEnvironment) {
  setenv("COLUMNS", "123", 1);
  setenv("LINES", "45", 1);
  // Set but empty, so it must be passed over in favour of LC_CTYPE.
  setenv("LC_ALL", "", 1);
  setenv("LC_CTYPE", "de_DE.utf8", 1);
  // No terminal can answer for descriptor -1, so the outcome rests on the variables and the
  // defaults alone.
  ChartStyle s = chart_style_for(-1);
  EXPECT_EQ(s.width, 123);
  EXPECT_EQ(s.height, 45);
  EXPECT_TRUE(s.unicode);
  EXPECT_FALSE(s.colour);  // not a terminal
  // Found before LANG, so the locale of the machine running the test doesn't matter.
  setenv("LC_CTYPE", "C", 1);
  unsetenv("COLUMNS");
  unsetenv("LINES");
  s = chart_style_for(-1);
  EXPECT_FALSE(s.unicode);
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 24);
  // Keeps later tests in the same process from seeing these values.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
}

}  // namespace
}  // namespace calvox
