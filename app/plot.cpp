/*
 * Turns the rows of a table report into curves of finite points and works out the scale and labels
 * for drawing them. make_plot looks the columns up by name and splits the rows into curves by
 * decoding their row numbers. data_range gives the extent of the points, make_axis rounds that
 * outward to ticks, and tick_label formats a tick from the step of its axis. No state is kept
 * between calls.
 */
#include "app/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace calvox {

namespace {

std::optional<std::size_t> column_named(const TableReport& r, const std::string& name) {
  for (std::size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i].name == name) return i;
  return std::nullopt;
}

// A row may have no cells at all, but one that has some must reach this column, since the index is
// not checked.
std::optional<double> number_at(const TableRow& row, std::size_t column) {
  if (row.cells.empty()) return std::nullopt;
  const TableCell& c = row.cells[column];
  if (c.kind != TableCell::Kind::kNumber || !std::isfinite(c.number)) return std::nullopt;
  return c.number;
}

// The indices of the row's values of every --vary but `skip`.
std::vector<std::int64_t> curve_key(const TableReport& r, std::int64_t number, std::size_t skip) {
  std::vector<std::int64_t> key;
  // The row number less one is a mixed-radix number whose last digit, the last --vary, changes
  // fastest. With sizes {3, 4}, row 6 gives rest 5: the last index is 5 % 4 = 1, and the rest 1
  // gives first index 1. Skipping dimension 1 leaves {1}, the key that rows 5 to 8 share.
  std::int64_t rest = number - 1;
  for (std::size_t d = r.dimension_sizes.size(); d-- > 0;) {
    const std::int64_t n = r.dimension_sizes[d];
    if (d != skip) key.push_back(rest % n);
    rest /= n;
  }
  return key;
}

}  // namespace

std::size_t PlotSeries::point_count() const {
  std::size_t n = 0;
  for (const auto& c : curves) n += c.size();
  return n;
}

bool Plot::empty() const {
  for (const PlotSeries& s : series)
    if (s.point_count() > 0) return false;
  return true;
}

std::string make_plot(const TableReport& r, const PlotRequest& request, Plot& out) {
  out = Plot{};
  const auto x = column_named(r, request.x);
  if (!x) return "--plot: no column '" + request.x + "'";
  out.x_name = r.columns[*x].name;
  out.x_unit = r.columns[*x].unit;
  // The --vary whose values run along a curve.
  std::size_t along = r.dimension_sizes.empty() ? 0 : r.dimension_sizes.size() - 1;
  for (std::size_t d = 0; d < r.varied_columns.size(); ++d)
    if (r.varied_columns[d] == *x) along = d;
  for (const std::string& name : request.y) {
    const auto y = column_named(r, name);
    if (!y) return "--plot: no column '" + name + "'";
    PlotSeries s;
    s.name = r.columns[*y].name;
    s.unit = r.columns[*y].unit;
    std::vector<std::int64_t> last_key;
    bool open = false;  // the last curve takes more points
    for (const TableRow& row : r.rows) {
      const auto px = number_at(row, *x), py = number_at(row, *y);
      if (!px || !py) {
        open = false;
        continue;
      }
      std::vector<std::int64_t> key = curve_key(r, row.number, along);
      // After a gap `open` is false, so the next point starts a new curve even if its key is
      // unchanged. This also covers the first point, when there is no curve yet for back().
      if (!open || key != last_key) s.curves.emplace_back();
      s.curves.back().push_back({*px, *py});
      last_key = std::move(key);
      open = true;
    }
    out.series.push_back(std::move(s));
  }
  return {};
}

std::string axis_label(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " [" + unit + "]";
}

Axis make_axis(double low, double high, int max_ticks) {
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) low = 0, high = 1;
  // The test is relative, so 1e-9 to 3e-9 is a range of its own while 5 to 5 becomes 4.5 to 5.5. A
  // width of zero would break the log10 below.
  if (high - low <= std::max(std::fabs(low), std::fabs(high)) * 1e-12) {
    const double pad = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  max_ticks = std::max(1, max_ticks);
  Axis a;
  const double rough = (high - low) / max_ticks;
  double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  static constexpr double kSteps[] = {1, 2, 2.5, 5, 10};
  // Rounding the ends outward can add an interval, hence the retries. For 0.5 to 4.5 with
  // max_ticks 4, step 1 gives 0 to 5, one interval too many, so the next pass takes step 10 and
  // gives 0 to 10.
  for (int attempt = 0;; ++attempt) {
    double step = 10 * magnitude;
    for (const double s : kSteps)
      if (s * magnitude >= rough * (1 - 1e-9)) {
        step = s * magnitude;
        break;
      }
    const double first = std::floor(low / step + 1e-9), last = std::ceil(high / step - 1e-9);
    if (last - first <= max_ticks || attempt > 3) {
      a.step = step;
      a.low = first * step;
      a.high = last * step;
      for (double k = first; k <= last + 0.5; ++k) a.ticks.push_back(k == 0 ? 0.0 : k * step);
      return a;
    }
    magnitude *= 10;
  }
}

std::string tick_label(double value, double step) {
  char buf[64];
  const double size = std::max(std::fabs(value), std::fabs(step));
  if (size >= 1e7 || (step < 1e-4 && value != 0)) {
    std::snprintf(buf, sizeof buf, "%.3g", value);
  } else {
    int decimals = 0;
    // A step of 0.25 scales to 0.25, 2.5 and then 25, so it gets two decimals and the value 1
    // reads "1.00".
    while (decimals < 10) {
      const double scaled = step * std::pow(10.0, decimals);
      if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
      ++decimals;
    }
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  }
  std::string_view s = buf;
  // No "-0" for a tick that is zero but for rounding.
  if (s.front() == '-' && s.find_first_not_of("0.", 1) == std::string_view::npos)
    s.remove_prefix(1);
  return std::string(s);
}

DataRange data_range(const Plot& plot) {
  if (plot.empty()) return {0, 1, 0, 1};
  DataRange r{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const PlotSeries& s : plot.series)
    for (const auto& curve : s.curves)
      for (const PlotPoint& p : curve) {
        r.x_low = std::min(r.x_low, p.x);
        r.x_high = std::max(r.x_high, p.x);
        r.y_low = std::min(r.y_low, p.y);
        r.y_high = std::max(r.y_high, p.y);
      }
  return r;
}

}  // namespace calvox
