/*
 * Draws a Plot as lines of text and picks the style that suits a terminal. draw_chart works in a
 * fixed order, since each size depends on the one before: the legend's lines leave the plot rows,
 * the rows limit the Y ticks, the Y labels' width leaves the columns, and the columns limit the X
 * ticks. The curves then go onto a Canvas of character cells, which is printed row by row inside
 * the frame. Widths are counted in glyphs on text without colour escapes.
 */
#include "app/plot_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace calvox {

namespace {

constexpr std::string_view kUnicodeSymbols[] = {"●", "■", "▲", "◆", "✚", "✖", "★", "○"};
// None of them is a character of the frame or its ticks (| - +).
constexpr std::string_view kAsciiSymbols[] = {"*", "o", "x", "#", "@", "%", "&", "="};
// Must equal the length of both symbol tables, as symbol_of reduces the series number by it:
// series 8 gets the symbol of series 0.
constexpr int kSymbolCount = 8;
constexpr int kColours[] = {36, 33, 35, 32, 31, 34};  // ANSI foreground colours
// With six colours and eight symbols, a pair of colour and symbol repeats only after 24 series.
constexpr int kColourCount = 6;

// Counts the characters of UTF-8 text by skipping continuation bytes (10xxxxxx): "●" has three
// bytes and counts as one. Each character is taken to fill one column.
std::size_t glyphs(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// U+2800 + bits as UTF-8.
std::string braille(std::uint8_t bits) {
  const unsigned code = 0x2800u + bits;
  std::string s;
  // The code points U+2800 to U+28FF all take three bytes: bits 0xFF give E2 A3 BF.
  s += static_cast<char>(0xE0 | (code >> 12));
  s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  s += static_cast<char>(0x80 | (code & 0x3F));
  return s;
}

// The dot (dx, dy) of a braille cell: columns of 1, 2, 3, 7 and 4, 5, 6, 8.
std::uint8_t braille_bit(int dx, int dy) {
  // The two bottom dots hold the highest bits, so a bit can't be found by shifting with the dot's
  // number in the column.
  static constexpr std::uint8_t kBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return kBits[dx][dy];
}

struct Cell {
  // Gathers the dots of every series that crosses the cell; stays 0 in ASCII, where only symbol is
  // set.
  std::uint8_t dots = 0;
  int series = -1;  // the last series drawn here
  int symbol = -1;  // the series whose symbol stands here
};

// A grid of character cells addressed in dots, with (0, 0) at the top left and y growing
// downwards. A cell holds 2 x 4 dots in Unicode and one in ASCII, so drawing code needs no case
// for either.
class Canvas {
 public:
  Canvas(int columns, int rows, bool unicode)
      : columns_(columns),
        rows_(rows),
        sx_(unicode ? 2 : 1),
        sy_(unicode ? 4 : 1),
        cells_(static_cast<std::size_t>(columns * rows)) {}
  int dot_columns() const { return columns_ * sx_; }
  int dot_rows() const { return rows_ * sy_; }
  // Has no range check: dot and symbol test their coordinates before they call it, and others must
  // stay inside the grid.
  Cell& cell(int column, int row) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  void dot(int x, int y, int series) {
    // Must come before the division, which rounds towards zero: x = -1 would otherwise land in
    // column 0.
    if (x < 0 || y < 0 || x >= dot_columns() || y >= dot_rows()) return;
    Cell& c = cell(x / sx_, y / sy_);
    if (sx_ == 2) {
      // Dots are added to those already there, so crossing curves both stay visible, but the
      // cell's colour is that of the last one.
      c.dots = static_cast<std::uint8_t>(c.dots | braille_bit(x % 2, y % 4));
      c.series = series;
    } else {
      c.symbol = series;
    }
  }
  // Bresenham's line, both ends included. dy is kept negative, so err balances the two directions.
  // From (0, 0) to (2, 1) err starts at 1 and the dots are (0, 0), (1, 1) and (2, 1).
  void line(int x0, int y0, int x1, int y1, int series) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      dot(x0, y0, series);
      if (x0 == x1 && y0 == y1) return;
      // Taken once for both tests, so that the x step doesn't sway the y step; when both hold, the
      // move is diagonal.
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += step_x;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += step_y;
      }
    }
  }
  // Leaves the cell's dots alone; the symbol hides them because draw_chart looks at it first.
  void symbol(int x, int y, int series) {
    if (x < 0 || y < 0 || x >= dot_columns() || y >= dot_rows()) return;
    cell(x / sx_, y / sy_).symbol = series;
  }

 private:
  int columns_, rows_, sx_, sy_;
  std::vector<Cell> cells_;
};

// The result may hold escape bytes that glyphs would count, so measure a text before colouring it.
std::string coloured(std::string_view text, int series, bool colour) {
  if (!colour || series < 0) return std::string(text);
  return "\x1b[" + std::to_string(kColours[series % kColourCount]) + "m" + std::string(text) +
         "\x1b[0m";
}

std::string_view symbol_of(int series, bool unicode) {
  return unicode ? kUnicodeSymbols[series % kSymbolCount] : kAsciiSymbols[series % kSymbolCount];
}

void trim_right(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Returns 0 for a variable that is unset, empty, not a plain number ("80x") or out of range, which
// callers read as "not given".
int positive_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  // The upper limit also turns away the LONG_MAX that strtol returns on overflow.
  return *end == '\0' && n > 0 && n < 100000 ? static_cast<int>(n) : 0;
}

}  // namespace

std::string draw_chart(const Plot& plot, const ChartStyle& style) {
  const int width = std::max(style.width, kMinChartWidth);
  const int height = std::max(style.height, kMinChartHeight);
  const bool unicode = style.unicode;

  // The legend, wrapped to the width.
  std::vector<std::string> legend{""};
  std::size_t legend_width = 0;
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const int s = static_cast<int>(i);
    const std::string label = plot.series[i].label();
    // The 2 stands for the symbol and the space after it.
    const std::size_t n = 2 + glyphs(label);
    // A label wider than the chart still goes on a line of its own; the first test keeps an empty
    // line from being put before it.
    if (legend_width > 0 && legend_width + 3 + n > static_cast<std::size_t>(width)) {
      legend.emplace_back();
      legend_width = 0;
    }
    if (legend_width > 0) {
      legend.back() += "   ";
      legend_width += 3;
    }
    legend.back() += coloured(symbol_of(s, unicode), s, style.colour) + " " + label;
    legend_width += n;
  }
  const std::string note = plot.note();
  if (!note.empty()) legend.push_back(note);
  // Takes off the prompt's line, the three lines of X axis, tick labels and name, and the legend:
  // a height of 16 with one legend line leaves 11 rows.
  const int rows = std::max(3, height - 1 - 3 - static_cast<int>(legend.size()));

  const auto [x_low, x_high, y_low, y_high] = data_range(plot);
  const int y_ticks = std::max(1, rows / 3);
  const Axis y_axis =
      plot.log_y ? make_log_axis(y_low, y_high, y_ticks) : make_axis(y_low, y_high, y_ticks);
  const std::vector<std::string> y_labels = tick_labels(y_axis);
  std::size_t margin = 0;
  for (const std::string& label : y_labels) margin = std::max(margin, glyphs(label));
  // The 3 is the frame's column and two spare ones on the right, where a label of up to six
  // characters centred under the last tick can run over. A width of 40 with a margin of 1 gives 36
  // columns.
  const int columns = std::max(10, width - static_cast<int>(margin) - 3);
  const int x_ticks = std::max(1, columns / 10);
  const Axis x_axis =
      plot.log_x ? make_log_axis(x_low, x_high, x_ticks) : make_axis(x_low, x_high, x_ticks);
  const std::vector<std::string> x_labels = tick_labels(x_axis);

  Canvas canvas(columns, rows, unicode);
  // Scales to the last dot's index, not the count, so that the axis' high end falls on the last
  // dot: 36 Unicode columns have dots 0 to 71.
  auto dot_x = [&](double x) {
    return static_cast<int>(std::lround(x_axis.fraction(x) * (canvas.dot_columns() - 1)));
  };
  // Turned over, since rows count from the top while values grow upwards.
  auto dot_y = [&](double y) {
    return static_cast<int>(std::lround((1 - y_axis.fraction(y)) * (canvas.dot_rows() - 1)));
  };
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const int s = static_cast<int>(i);
    const PlotSeries& series = plot.series[i];
    for (const auto& curve : series.curves)
      for (std::size_t k = 0; k < curve.size(); ++k) {
        const int x = dot_x(curve[k].x), y = dot_y(curve[k].y);
        // The first point has no line leading to it; without its own dot a curve of one point
        // would not show.
        if (k == 0)
          canvas.dot(x, y, s);
        else
          canvas.line(dot_x(curve[k - 1].x), dot_y(curve[k - 1].y), x, y, s);
      }
  }
  if (unicode) {
    // Symbols at the points, or at every n-th when they would crowd the curve.
    for (std::size_t i = 0; i < plot.series.size(); ++i) {
      const PlotSeries& series = plot.series[i];
      const std::size_t room = static_cast<std::size_t>(std::max(1, columns / 3));
      // Rounded up, so a series gets at most one symbol per three columns: 30 points with room for
      // 12 give every = 41 / 12 = 3, thus 10 symbols.
      const std::size_t every = std::max<std::size_t>(1, (series.point_count() + room - 1) / room);
      // Runs on over the series' curves, so a series broken into many short curves isn't crowded
      // either.
      std::size_t n = 0;
      for (const auto& curve : series.curves)
        for (const PlotPoint& p : curve)
          if (n++ % every == 0) canvas.symbol(dot_x(p.x), dot_y(p.y), static_cast<int>(i));
    }
  }

  const std::string pad(margin, ' ');
  // An empty entry means a row without a tick, which also picks the plain frame character below.
  // If two ticks share a row, the later one's label stays.
  std::vector<std::string> y_label_at(static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < y_axis.ticks.size(); ++i) {
    const int row = dot_y(y_axis.ticks[i]) / (unicode ? 4 : 1);
    y_label_at[static_cast<std::size_t>(row)] = y_labels[i];
  }
  std::string out;
  for (int r = 0; r < rows; ++r) {
    const std::string& label = y_label_at[static_cast<std::size_t>(r)];
    // Cannot go below zero, as margin is the widest of these labels.
    std::string line(margin - glyphs(label), ' ');
    line += label;
    line += label.empty() ? (unicode ? "│" : "|") : (unicode ? "┤" : "+");
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = canvas.cell(c, r);
      if (cell.symbol >= 0)
        line += coloured(symbol_of(cell.symbol, unicode), cell.symbol, style.colour);
      else if (cell.dots)
        line += coloured(braille(cell.dots), cell.series, style.colour);
      else
        line += ' ';
    }
    trim_right(line);
    out += line + "\n";
  }

  // The X axis, its tick labels (each centred under its tick, left out when
  // it would run into the one before) and its name.
  std::string axis = pad + (unicode ? "└" : "+");
  std::vector<int> tick_columns;
  for (const double t : x_axis.ticks) tick_columns.push_back(dot_x(t) / (unicode ? 2 : 1));
  for (int c = 0; c < columns; ++c) {
    // Marks each tick, also those whose label is left out below.
    const bool tick = std::find(tick_columns.begin(), tick_columns.end(), c) != tick_columns.end();
    axis += tick ? (unicode ? "┬" : "+") : (unicode ? "─" : "-");
  }
  out += axis + "\n";
  std::string labels;
  int used = 0;
  for (std::size_t i = 0; i < x_axis.ticks.size(); ++i) {
    const std::string& label = x_labels[i];
    const int n = static_cast<int>(glyphs(label));
    const int at = static_cast<int>(margin) + 1 + tick_columns[i] - n / 2;
    // Asks for one space after the previous label, none before the first. The string can then be
    // padded from used without a negative count.
    if (at < used + (used > 0 ? 1 : 0) || at < 0 || at + n > width) continue;
    labels.append(static_cast<std::size_t>(at - used), ' ');
    labels += label;
    used = at + n;
  }
  out += labels + "\n";
  const std::string name = axis_label(plot.x_name, plot.x_unit);
  const int name_at = static_cast<int>(margin) + 1 + (columns - static_cast<int>(glyphs(name))) / 2;
  // A name much wider than the plot gives a negative start, which would become a huge length in
  // the cast.
  out += std::string(static_cast<std::size_t>(std::max(0, name_at)), ' ') + name + "\n";
  for (std::string& l : legend) out += l + "\n";
  return out;
}

ChartStyle chart_style_for(int fd) {
  ChartStyle style;
  int columns = positive_env("COLUMNS"), lines = positive_env("LINES");
  winsize ws{};
  // Asks the terminal only when a variable is missing, and then fills only that one. If the call
  // fails, the zeros remain and the defaults below apply.
  if ((!columns || !lines) && ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    if (!columns) columns = ws.ws_col;
    if (!lines) lines = ws.ws_row;
  }
  style.width = columns > 0 ? columns : 80;
  style.height = lines > 0 ? lines : 24;
  std::string charset;
  // The first variable that is set and not empty decides, even if a later one names UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); v && *v) {
      charset = v;
      break;
    }
  // Lower case lets "UTF-8" and "utf8" match alike. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  for (char& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  style.unicode =
      charset.find("utf-8") != std::string::npos || charset.find("utf8") != std::string::npos;
  const char* no_colour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An empty NO_COLOR doesn't count as set, and a missing TERM doesn't prevent colour.
  style.colour =
      isatty(fd) && !(no_colour && *no_colour) && !(term && std::string_view(term) == "dumb");
  return style;
}

}  // namespace calvox
