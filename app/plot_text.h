#pragma once
// A plot drawn in characters, for the terminal.
//
// With Unicode the curves are drawn in braille dots (two by four to a
// character cell), with each series' symbol at its points (at some of them
// when they are too many to tell apart); in plain ASCII each curve is drawn
// with its symbol alone. Around the plot: the Y axis with tick labels on the
// left, the X axis with tick labels below it, the X axis' name, a legend of
// symbol and "name [unit] (group)" for each series, and the plot's note when
// a logarithmic axis left points out. No ASCII symbol is a character of the
// frame. With colour each series has its own (ANSI escapes).
//
// The chart fills `width` columns and `height` lines (one more line is left
// for the prompt), but never less than a small minimum.

#include <string>

#include "app/plot.h"

namespace calvox {

struct ChartStyle {
  int width = 80;
  int height = 24;
  bool unicode = true;
  bool colour = false;
};

inline constexpr int kMinChartWidth = 30;
inline constexpr int kMinChartHeight = 10;

std::string draw_chart(const Plot& plot, const ChartStyle& style);

// The style for a chart written to file descriptor `fd`: the size from
// COLUMNS and LINES, else the terminal's, else 80 x 24; Unicode when the
// locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8; colour when fd
// is a terminal and neither NO_COLOR is set nor TERM is "dumb".
ChartStyle chart_style_for(int fd);

}  // namespace calvox
