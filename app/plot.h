#pragma once
// What a chart of a table shows (`calvox --table ... --plot Y,...:X`), and
// the axes both charts use: the text chart (app/plot_text.h) and the SVG
// one (app/plot_svg.h).
//
// Each series is one Y column against the X column, cut into curves: the
// rows of one curve are those that differ only in X's --vary (or, when X is
// not varied, in the last --vary), in row order. A row without a number for
// X or Y (a failed row, a symbolic value, inf or nan) ends the curve there.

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
  std::size_t point_count() const;
};

struct Plot {
  std::string x_name;
  std::string x_unit;
  std::vector<PlotSeries> series;
  bool empty() const;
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

// An axis over [low, high] with round ticks: at most `max_ticks` intervals of
// 1, 2, 2.5 or 5 times a power of ten, the ends on ticks. An empty or one-point
// range is widened around its value.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;
  std::vector<double> ticks;
  // The position of x on the axis, from 0 (low) to 1 (high).
  double fraction(double x) const { return (x - low) / (high - low); }
};
Axis make_axis(double low, double high, int max_ticks);
// The label of a tick on an axis of that step: as many decimals as the step
// needs ("0.25", "1000"), or the exponent form for very large or small ones.
std::string tick_label(double value, double step);

}  // namespace calvox
