#include "app/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

namespace calvox {

namespace {

std::optional<std::size_t> column_named(const TableReport& r, const std::string& name) {
  for (std::size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i].name == name) return i;
  return std::nullopt;
}

std::optional<double> number_at(const TableRow& row, std::size_t column) {
  if (row.cells.size() <= column) return std::nullopt;
  const TableCell& c = row.cells[column];
  if (c.kind != TableCell::Kind::kNumber || !std::isfinite(c.number)) return std::nullopt;
  return c.number;
}

// The indices of the row's values of every --vary but `skip`.
std::vector<std::int64_t> group_key(const TableReport& r, std::int64_t number, std::size_t skip) {
  std::vector<std::int64_t> key;
  std::int64_t rest = number - 1;
  for (std::size_t d = r.dimension_sizes.size(); d-- > 0;) {
    const std::int64_t n = r.dimension_sizes[d];
    if (d != skip) key.push_back(rest % n);
    rest /= n;
  }
  return key;
}

// The shortest text that reads back as x.
std::string shortest(double x) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, x).ptr;
  return std::string(buf, end);
}

// The rows between one value of --vary d and the next.
std::int64_t stride(const TableReport& r, std::size_t d) {
  std::int64_t n = 1;
  for (std::size_t e = d + 1; e < r.dimension_sizes.size(); ++e) n *= r.dimension_sizes[e];
  return n;
}

// "T = 300 K, p = 2": the row's values of every varied input but `skip`.
std::string group_text(const TableReport& r, const TableRow& row, std::size_t skip) {
  std::string text;
  for (std::size_t d = 0; d < r.varied_columns.size(); ++d) {
    if (d == skip || r.dimension_sizes[d] < 2) continue;
    const std::size_t c = r.varied_columns[d];
    if (!text.empty()) text += ", ";
    if (c >= r.columns.size()) {  // not recorded: only its place is known
      text += "#" + std::to_string((row.number - 1) / stride(r, d) % r.dimension_sizes[d] + 1);
      continue;
    }
    text += r.columns[c].name + " = ";
    const TableCell cell = c < row.cells.size() ? row.cells[c] : TableCell{};
    if (cell.kind == TableCell::Kind::kNumber)
      text += shortest(cell.number);
    else if (cell.kind == TableCell::Kind::kSymbol && cell.symbol < row.symbols.size())
      text += "'" + row.symbols[cell.symbol];
    else
      text += "?";
    if (cell.kind == TableCell::Kind::kNumber && !r.columns[c].unit.empty())
      text += " " + r.columns[c].unit;
  }
  return text;
}

std::string log_tick_label(double value) {
  const int exponent = static_cast<int>(std::lround(std::floor(std::log10(value) + 1e-9)));
  if (exponent >= -4 && exponent < 7) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, -exponent), value);
    return buf;
  }
  const long mantissa = std::lround(value / std::pow(10.0, exponent));
  return std::to_string(mantissa) + "e" + std::to_string(exponent);
}

// tick_label() with `extra` digits more than the step needs.
std::string linear_tick_label(double value, double step, int extra) {
  step = std::fabs(step);
  if (value == 0 || std::fabs(value) < step * 1e-9) return "0";
  int decimals = 0;  // those the step needs in fixed form
  while (decimals < 17) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++decimals;
  }
  decimals += extra;
  const double size = std::max(std::fabs(value), step);
  char buf[64];
  if (size >= 1e7 || size < 1e-4 || decimals > 12) {
    // The significant digits from the value's first digit to the step's last.
    const int step_exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    int step_digits = 1;
    while (step_digits < 17) {
      const double scaled = step / std::pow(10.0, step_exponent - step_digits + 1);
      if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
      ++step_digits;
    }
    const int digits = static_cast<int>(std::floor(std::log10(std::fabs(value)) + 1e-9)) -
                       step_exponent + step_digits + extra;
    std::snprintf(buf, sizeof buf, "%.*e", std::clamp(digits, 1, 17) - 1, value);
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  }
  return buf;
}

}  // namespace

std::size_t PlotSeries::point_count() const {
  std::size_t n = 0;
  for (const auto& c : curves) n += c.size();
  return n;
}

std::string PlotSeries::label() const {
  std::string text = axis_label(name, unit);
  if (!group.empty()) text += " (" + group + ")";
  return text;
}

bool Plot::empty() const {
  for (const PlotSeries& s : series)
    if (s.point_count() > 0) return false;
  return true;
}

std::string Plot::note() const {
  if (left_out == 0) return {};
  return "note: " + std::to_string(left_out) + (left_out == 1 ? " point" : " points") +
         " left out: not positive on a logarithmic axis";
}

std::string make_plot(const TableReport& r, const PlotRequest& request, Plot& out) {
  out = Plot{};
  out.log_x = request.log_x;
  out.log_y = request.log_y;
  const auto x = column_named(r, request.x);
  if (!x) return "--plot: no column '" + request.x + "'";
  out.x_name = r.columns[*x].name;
  out.x_unit = r.columns[*x].unit;
  // The --vary whose values run along a curve; the others make the groups.
  std::size_t along = r.dimension_sizes.empty() ? 0 : r.dimension_sizes.size() - 1;
  for (std::size_t d = 0; d < r.varied_columns.size(); ++d)
    if (r.varied_columns[d] == *x) along = d;
  std::int64_t groups = 1;
  for (std::size_t d = 0; d < r.dimension_sizes.size(); ++d)
    if (d != along) groups *= r.dimension_sizes[d];
  for (const std::string& name : request.y) {
    const auto y = column_named(r, name);
    if (!y) return "--plot: no column '" + name + "'";
    // The series of this column, one per group in the order the groups come.
    std::map<std::vector<std::int64_t>, std::size_t> series_of;
    std::vector<bool> open;   // per series: its last curve takes more points
    std::vector<bool> named;  // per series: its group has its text
    const std::size_t first = out.series.size();
    for (const TableRow& row : r.rows) {
      std::vector<std::int64_t> key = group_key(r, row.number, along);
      auto [it, added] = series_of.try_emplace(std::move(key), out.series.size());
      if (added) {
        PlotSeries s;
        s.name = r.columns[*y].name;
        s.unit = r.columns[*y].unit;
        out.series.push_back(std::move(s));
        open.push_back(false);
        named.push_back(false);
      }
      PlotSeries& s = out.series[it->second];
      const std::size_t k = it->second - first;
      // The group is named from its first row that has its values.
      if (groups > 1 && !named[k] && !row.cells.empty()) {
        s.group = group_text(r, row, along);
        named[k] = true;
      }
      auto px = number_at(row, *x), py = number_at(row, *y);
      if (px && py && ((out.log_x && *px <= 0) || (out.log_y && *py <= 0))) {
        ++out.left_out;
        px.reset();
      }
      if (!px || !py) {
        open[k] = false;
        continue;
      }
      if (!open[k]) s.curves.emplace_back();
      s.curves.back().push_back({*px, *py});
      open[k] = true;
    }
    if (series_of.empty()) {  // no rows: the series still has its legend entry
      PlotSeries s;
      s.name = r.columns[*y].name;
      s.unit = r.columns[*y].unit;
      out.series.push_back(std::move(s));
    }
  }
  return {};
}

std::string axis_label(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " [" + unit + "]";
}

double Axis::fraction(double x) const {
  if (log) return (std::log10(x) - std::log10(low)) / (std::log10(high) - std::log10(low));
  return (x - low) / (high - low);
}

Axis make_axis(double low, double high, int max_ticks) {
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) low = 0, high = 1;
  if (high - low <= std::max(std::fabs(low), std::fabs(high)) * 1e-12) {
    const double pad = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  max_ticks = std::max(1, max_ticks);
  Axis a;
  const double rough = (high - low) / max_ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  // The round steps from the first at least `rough` on, in order: the first
  // whose ticks around the data are few enough (rounding the ends outwards
  // may need one step more than `rough`).
  static constexpr double kSteps[] = {1, 2, 2.5, 5};
  for (int k = 0;; ++k) {
    const double step = kSteps[k % 4] * magnitude * std::pow(10.0, k / 4);
    if (step < rough * (1 - 1e-9)) continue;
    const double first = std::floor(low / step + 1e-9), last = std::ceil(high / step - 1e-9);
    if (last - first <= max_ticks || k > 16) {
      a.step = step;
      a.low = first * step;
      a.high = last * step;
      for (double t = first; t <= last + 0.5; ++t) a.ticks.push_back(t == 0 ? 0.0 : t * step);
      return a;
    }
  }
}

Axis make_log_axis(double low, double high, int max_ticks) {
  if (!(low > 0) || !std::isfinite(high) || low > high) low = 1, high = 10;
  int first = static_cast<int>(std::floor(std::log10(low) + 1e-12));
  int last = static_cast<int>(std::ceil(std::log10(high) - 1e-12));
  if (last <= first) last = first + 1;
  max_ticks = std::max(1, max_ticks);
  Axis a;
  a.log = true;
  if (last - first <= 2 && 3 * (last - first) <= max_ticks) {
    // 1, 2 and 5 times the powers of ten, from the last at or below the data
    // to the first at or above it.
    for (int e = first; e < last; ++e)
      for (const double m : {1.0, 2.0, 5.0}) a.ticks.push_back(m * std::pow(10.0, e));
    a.ticks.push_back(std::pow(10.0, last));
    const auto n = static_cast<std::ptrdiff_t>(a.ticks.size());
    std::ptrdiff_t from =
        std::upper_bound(a.ticks.begin(), a.ticks.end(), low * (1 + 1e-12)) - a.ticks.begin() - 1;
    std::ptrdiff_t to =
        std::lower_bound(a.ticks.begin(), a.ticks.end(), high * (1 - 1e-12)) - a.ticks.begin();
    if (from == to) {  // one value: a tick on either side of it
      if (from > 0) --from;
      if (to < n - 1) ++to;
    }
    a.ticks.erase(a.ticks.begin() + to + 1, a.ticks.end());
    a.ticks.erase(a.ticks.begin(), a.ticks.begin() + std::max<std::ptrdiff_t>(0, from));
  } else {
    // Every decade, or every 2nd, 5th, 10th, 20th, ...: the first that fits.
    // (Doubles span about 630 decades.)
    int every = 1000;
    for (const int e : {1, 2, 5, 10, 20, 50, 100, 200, 500})
      if ((last - first + e - 1) / e <= max_ticks) {
        every = e;
        break;
      }
    first = static_cast<int>(std::floor(static_cast<double>(first) / every)) * every;
    last = static_cast<int>(std::ceil(static_cast<double>(last) / every)) * every;
    for (int e = first; e <= last; e += every) a.ticks.push_back(std::pow(10.0, e));
  }
  a.low = a.ticks.front();
  a.high = a.ticks.back();
  return a;
}

std::string tick_label(double value, double step) { return linear_tick_label(value, step, 0); }

std::vector<std::string> tick_labels(const Axis& axis) {
  std::vector<std::string> labels;
  for (int extra = 0; extra <= 17; ++extra) {
    labels.clear();
    for (const double t : axis.ticks)
      labels.push_back(axis.log ? log_tick_label(t) : linear_tick_label(t, axis.step, extra));
    bool distinct = true;
    for (std::size_t i = 1; i < labels.size(); ++i)
      distinct = distinct && labels[i] != labels[i - 1];
    if (distinct || axis.log) break;
  }
  return labels;
}

DataRange data_range(const Plot& plot) {
  if (plot.empty())
    return plot.log_x || plot.log_y ? DataRange{1, 10, 1, 10} : DataRange{0, 1, 0, 1};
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
