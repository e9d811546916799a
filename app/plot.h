#pragma once
// What a chart of a table shows (`calvox --table ... --plot Y,...:X`), and
// the axes both charts use: the text chart (app/plot_text.h) and the SVG
// one (app/plot_svg.h).
//
// Each series is one Y column against the X column for one group of rows:
// the rows that share the values of every --vary but X's (or, when X is not
// varied, but the last --vary). A series is cut into curves: a row without a
// number for X or Y (a failed row, a symbolic value, inf or nan) ends the
// curve there. On a logarithmic axis a value that is not positive is left
// out (and counted) and ends the curve as well.

#include <cstddef>
#include <string>
#include <vector>

#include "app/table_report.h"

namespace calvox {

struct PlotPoint {
  double x = 0;
  double y = 0;
};

struct PlotSeries {
  std::string name;
  std::string unit;
  std::vector<std::vector<PlotPoint>> curves;
  // The group's values of the other varied inputs ("T = 300 K, p = 2"); empty
  // when the table has a single group.
  std::string group;
  std::size_t point_count() const;
  // The legend's text: "name [unit]", then " (group)" when there is one.
  std::string label() const;
};

struct Plot {
  std::string x_name;
  std::string x_unit;
  std::vector<PlotSeries> series;
  bool log_x = false;
  bool log_y = false;
  // Points left out because a logarithmic axis cannot show them.
  std::size_t left_out = 0;
  bool empty() const;
  // The note below a chart that left points out; empty when none were.
  std::string note() const;
};

// Empty on success, else why not (a name that is not a column of the report).
std::string make_plot(const TableReport& report, const PlotRequest& request, Plot& out);

// The smallest and largest x and y of every point (0 to 1 for an empty plot).
struct DataRange {
  double x_low, x_high, y_low, y_high;
};
DataRange data_range(const Plot& plot);

// "name [unit]", or the name alone.
std::string axis_label(const std::string& name, const std::string& unit);

// A linear axis over [low, high] with round ticks: at most `max_ticks`
// intervals of 1, 2, 2.5 or 5 times a power of ten, the ends on ticks. An empty
// or one-point range is widened around its value. A logarithmic axis (low and
// high positive) has its ticks at powers of ten (every one, or every second,
// fifth, ...), with 2 and 5 between them when it spans less than two decades.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;  // linear: the tick interval
  bool log = false;
  std::vector<double> ticks;
  // The position of x on the axis, from 0 (low) to 1 (high).
  double fraction(double x) const;
};
Axis make_axis(double low, double high, int max_ticks);
Axis make_log_axis(double low, double high, int max_ticks);
// The label of a tick on a linear axis of that step: as many decimals as the
// step needs ("0.25", "1000"), or the exponent form for very large or small
// ones, with the digits the step needs; zero is "0".
std::string tick_label(double value, double step);
// The labels of every tick of the axis, as many digits as tell them apart.
std::vector<std::string> tick_labels(const Axis& axis);

}  // namespace calvox
