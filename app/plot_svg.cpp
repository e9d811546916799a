/*
 * Turns a plot into the text of an SVG document and saves it to a file. plot_svg builds one axis
 * per direction from the data's range and maps data to pixels through px and py, so the grid, the
 * curves and the legend's collision test agree on positions. The legend's place is settled before
 * any text is written, because the opening svg tag needs the picture's final size. Elements are
 * then appended in painting order, later ones lying over earlier ones.
 */
#include "app/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace calvox {

namespace {

constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                    "#9467bd", "#8c564b", "#e377c2", "#17becf"};
constexpr int kColourCount = 8;
// The symbols, drawn around (0, 0) in a 10 x 10 box.
constexpr const char* kSymbols[] = {
    R"(<circle r="3.5"/>)",
    R"(<rect x="-3.2" y="-3.2" width="6.4" height="6.4"/>)",
    R"(<polygon points="0,-4 3.6,3 -3.6,3"/>)",
    R"(<polygon points="0,-4.2 4.2,0 0,4.2 -4.2,0"/>)",
    R"(<path d="M-4,0H4M0,-4V4" stroke-width="2"/>)",
    R"(<path d="M-3.2,-3.2L3.2,3.2M-3.2,3.2L3.2,-3.2" stroke-width="2"/>)",
};
// Both counts must match their tables, as series indices are taken modulo them. Colours and
// symbols wrap at different lengths, so a pair of both first comes back at series 24: series 8 has
// colour 0 again but symbol 2.
constexpr int kSymbolCount = 6;

// The margins leave a plot area of 700 by 420 in the 800 by 500 picture: x from 80 to 780, y from
// 20 to 440.
constexpr double kLeft = 80, kRight = 20, kTop = 20, kBottom = 60;

std::string num(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

const char* colour(std::size_t series) { return kColours[series % kColourCount]; }

// Characters, not bytes, of UTF-8 text.
std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character such as the
  // micro sign counts once.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

struct Segment {
  double x0, y0, x1, y1;
};
struct Box {
  double left, top, right, bottom;
};

// True when the segment has a point inside the box (clipped against each of
// its sides in turn).
bool crosses(const Segment& s, const Box& b) {
  // Liang-Barsky clipping: a point of the segment is its start plus t times (dx, dy), and t0 to t1
  // is the stretch still inside the sides tested so far. From (0,0) to (10,0) against x 4 to 6 and
  // y -1 to 1, the left side raises t0 to 0.4, the right lowers t1 to 0.6, and the segment
  // crosses.
  double t0 = 0, t1 = 1;
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {s.x0 - b.left, b.right - s.x0, s.y0 - b.top, b.bottom - s.y0};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: the segment is wholly beyond it or not limited by it, and p cannot be
    // a divisor. A segment of no length comes here for all four sides, which makes it a
    // point-in-box test.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Bytes from 0x80 up belong to UTF-8 characters and pass unchanged. The cast below matters
      // for that: as a signed char they would be negative, hence below 0x20, and become spaces.
      default:
        // Control characters other than tab and line ends are not XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

std::string plot_svg(const Plot& plot) {
  const double width = kSvgWidth - kLeft - kRight, height = kSvgHeight - kTop - kBottom;
  const auto [x_low, x_high, y_low, y_high] = data_range(plot);
  const Axis xa = plot.log_x ? make_log_axis(x_low, x_high, 8) : make_axis(x_low, x_high, 8);
  const Axis ya = plot.log_y ? make_log_axis(y_low, y_high, 6) : make_axis(y_low, y_high, 6);
  const std::vector<std::string> x_labels = tick_labels(xa), y_labels = tick_labels(ya);
  // SVG's y grows downwards, so py turns the fraction round: the axis's low end lands at 440 and
  // its high end at 20.
  auto px = [&](double x) { return kLeft + xa.fraction(x) * width; };
  auto py = [&](double y) { return kTop + (1 - ya.fraction(y)) * height; };

  // The legend: in the first corner of the plot area where it covers no
  // line and no symbol, else to the right of the plot area.
  std::size_t longest = 0;
  for (const PlotSeries& s : plot.series) longest = std::max(longest, glyphs(s.label()));
  // 36 units for the sample line and symbol, 4 after the text, and an estimated 7 per character:
  // 26 characters give 222.
  const double box_width = 40 + 7.0 * static_cast<double>(longest);
  const double box_height = 8 + 18.0 * static_cast<double>(plot.series.size());
  std::vector<Segment> segments;
  for (const PlotSeries& s : plot.series)
    for (const auto& curve : s.curves)
      for (std::size_t k = 0; k < curve.size(); ++k) {
        // The first point is paired with itself, so a curve of a single point still keeps the
        // legend off its symbol.
        const PlotPoint& a = curve[k == 0 ? 0 : k - 1];
        segments.push_back({px(a.x), py(a.y), px(curve[k].x), py(curve[k].y)});
      }
  double bx = kLeft + width + 12, by = kTop;
  bool inside = false;
  for (const auto& [cx, cy] : {std::pair{kLeft + width - box_width - 8, kTop + 8},
                               {kLeft + 8, kTop + 8},
                               {kLeft + width - box_width - 8, kTop + height - box_height - 8},
                               {kLeft + 8, kTop + height - box_height - 8}}) {
    // The box with room for a symbol's size around it.
    const Box box{cx - 6, cy - 6, cx + box_width + 6, cy + box_height + 6};
    // The legend must fit with 8 units to spare on both sides, else a long label would push it
    // over the frame. A plot without points has no segments and takes the first corner, top right.
    if (box_width + 16 <= width && box_height + 16 <= height &&
        std::none_of(segments.begin(), segments.end(),
                     [&](const Segment& g) { return crosses(g, box); })) {
      bx = cx, by = cy;
      inside = true;
      break;
    }
  }
  // Beside the plot the legend starts at 792, so a box 222 wide makes the picture 1034 wide. The
  // height grows only for a tall legend there: 25 series need 498, 26 need 516.
  const int svg_width = inside ? kSvgWidth : static_cast<int>(std::ceil(bx + box_width + kRight));
  const int svg_height = std::max(kSvgHeight, static_cast<int>(std::ceil(by + box_height + kTop)));

  std::string out;
  out += R"(<?xml version="1.0" encoding="UTF-8"?>)"
         "\n";
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + std::to_string(svg_width) +
         R"(" height=")" + std::to_string(svg_height) + R"(" viewBox="0 0 )" +
         std::to_string(svg_width) + " " + std::to_string(svg_height) +
         R"(" font-family="sans-serif" font-size="12">)"
         "\n";
  out += "<defs>\n";
  // One marker per series, since the colour is part of the marker's definition; the curves refer
  // to it by the number in its id. userSpaceOnUse keeps the symbol's size independent of the
  // stroke width.
  for (std::size_t i = 0; i < plot.series.size(); ++i)
    out +=
        R"(<marker id="symbol)" + std::to_string(i) +
        R"(" viewBox="-5 -5 10 10" markerWidth="10" markerHeight="10" markerUnits="userSpaceOnUse" fill=")" +
        colour(i) + R"(" stroke=")" + colour(i) + R"(">)" + kSymbols[i % kSymbolCount] +
        "</marker>\n";
  out += "</defs>\n";
  out += R"(<rect width="100%" height="100%" fill="white"/>)"
         "\n";

  // Grid and tick labels.
  out += R"(<g class="grid" stroke="#dddddd" stroke-width="1">)"
         "\n";
  for (const double t : xa.ticks)
    out += R"(<line x1=")" + num(px(t)) + R"(" y1=")" + num(kTop) + R"(" x2=")" + num(px(t)) +
           R"(" y2=")" + num(kTop + height) +
           R"("/>)"
           "\n";
  for (const double t : ya.ticks)
    out += R"(<line x1=")" + num(kLeft) + R"(" y1=")" + num(py(t)) + R"(" x2=")" +
           num(kLeft + width) + R"(" y2=")" + num(py(t)) +
           R"("/>)"
           "\n";
  out += "</g>\n";
  out += R"(<g class="axes" stroke="black" stroke-width="1" fill="none">)"
         "\n";
  out += R"(<rect x=")" + num(kLeft) + R"(" y=")" + num(kTop) + R"(" width=")" + num(width) +
         R"(" height=")" + num(height) +
         R"("/>)"
         "\n";
  for (const double t : xa.ticks)
    out += R"(<line x1=")" + num(px(t)) + R"(" y1=")" + num(kTop + height) + R"(" x2=")" +
           num(px(t)) + R"(" y2=")" + num(kTop + height + 5) +
           R"("/>)"
           "\n";
  for (const double t : ya.ticks)
    out += R"(<line x1=")" + num(kLeft - 5) + R"(" y1=")" + num(py(t)) + R"(" x2=")" + num(kLeft) +
           R"(" y2=")" + num(py(t)) +
           R"("/>)"
           "\n";
  out += "</g>\n";
  out += R"(<g class="ticks" fill="black">)"
         "\n";
  for (std::size_t i = 0; i < xa.ticks.size(); ++i)
    out += R"(<text x=")" + num(px(xa.ticks[i])) + R"(" y=")" + num(kTop + height + 18) +
           R"(" text-anchor="middle">)" + xml_escape(x_labels[i]) + "</text>\n";
  for (std::size_t i = 0; i < ya.ticks.size(); ++i)
    out += R"(<text x=")" + num(kLeft - 8) + R"(" y=")" + num(py(ya.ticks[i]) + 4) +
           R"(" text-anchor="end">)" + xml_escape(y_labels[i]) + "</text>\n";
  out += "</g>\n";

  // Axis names: X below; Y beside, the series' names with their unit once
  // when they share one.
  std::string y_name;
  bool one_unit = true;
  for (const PlotSeries& s : plot.series) one_unit = one_unit && s.unit == plot.series[0].unit;
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const PlotSeries& s = plot.series[i];
    bool named = false;  // the groups of one column name it once
    for (std::size_t j = 0; j < i; ++j) named = named || plot.series[j].name == s.name;
    if (named) continue;
    if (!y_name.empty()) y_name += ", ";
    // With one shared unit, y and z give "y, z [m]"; with different ones each name carries its
    // own, "y [m], z [s]".
    y_name += one_unit ? s.name : axis_label(s.name, s.unit);
  }
  if (one_unit && !plot.series.empty() && !plot.series[0].unit.empty())
    y_name += " [" + plot.series[0].unit + "]";
  out += R"(<text class="x-label" x=")" + num(kLeft + width / 2) + R"(" y=")" +
         num(kSvgHeight - 18) + R"(" text-anchor="middle" font-size="14">)" +
         xml_escape(axis_label(plot.x_name, plot.x_unit)) + "</text>\n";
  // Turned about its own anchor, (18, 230), so the text stays centred on the plot area's height.
  // The lit delimiter is needed where the text itself contains )" and would end a plain raw
  // string.
  out += R"(<text class="y-label" x="18" y=")" + num(kTop + height / 2) +
         R"(" text-anchor="middle" font-size="14" transform="rotate(-90 18 )" +
         num(kTop + height / 2) + R"lit()">)lit" + xml_escape(y_name) + "</text>\n";

  // The curves.
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const PlotSeries& s = plot.series[i];
    const bool symbols = s.point_count() <= kSvgMaxSymbols;
    const std::string id = std::to_string(i);
    out += R"(<g class="series" data-name=")" + xml_escape(s.name) + '"';
    if (!s.group.empty()) out += R"( data-group=")" + xml_escape(s.group) + '"';
    out += std::string(R"( stroke=")") + colour(i) + R"(" stroke-width="1.5" fill="none")";
    // marker-mid covers only the inner vertices, so the start and end markers are needed for every
    // point to get its symbol.
    if (symbols)
      out += R"( marker-start="url(#symbol)" + id + R"lit()" marker-mid="url(#symbol)lit" + id +
             R"lit()" marker-end="url(#symbol)lit" + id + ")\"";
    out += ">\n";
    for (const auto& curve : s.curves) {
      out += R"(<polyline points=")";
      for (std::size_t k = 0; k < curve.size(); ++k) {
        if (k > 0) out += ' ';
        out += num(px(curve[k].x)) + "," + num(py(curve[k].y));
      }
      out += "\"/>\n";
    }
    out += "</g>\n";
  }

  out += R"(<g class="legend">)"
         "\n";
  out += R"(<rect x=")" + num(bx) + R"(" y=")" + num(by) + R"(" width=")" + num(box_width) +
         R"(" height=")" + num(box_height) +
         R"(" fill="white" fill-opacity="0.85" stroke="#999999"/>)"
         "\n";
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    // The middle of an 18 high row: 13 below the top of the box for the first series, 31 for the
    // second.
    const double y = by + 4 + 18.0 * static_cast<double>(i) + 9;
    out += R"(<line x1=")" + num(bx + 6) + R"(" y1=")" + num(y) + R"(" x2=")" + num(bx + 30) +
           R"(" y2=")" + num(y) + R"(" stroke=")" + colour(i) + R"(" stroke-width="1.5"/>)";
    out += R"(<g transform="translate()" + num(bx + 18) + " " + num(y) + R"lit()" fill=")lit" +
           colour(i) + R"(" stroke=")" + colour(i) + "\">" + kSymbols[i % kSymbolCount] + "</g>";
    out += R"(<text x=")" + num(bx + 36) + R"(" y=")" + num(y + 4) + R"(">)" +
           xml_escape(plot.series[i].label()) + "</text>\n";
  }
  out += "</g>\n";
  if (const std::string note = plot.note(); !note.empty())
    out += R"(<text class="note" x=")" + num(kLeft) + R"(" y=")" + num(kSvgHeight - 4) +
           R"(" font-size="11">)" + xml_escape(note) + "</text>\n";
  out += "</svg>\n";
  return out;
}

std::string write_svg_file(const Plot& plot, const std::string& path, FileFaults* faults) {
  FileServices services;
  services.set_faults(faults);
  // Letter case counts in the name, so Chart.svg does not replace an existing chart.svg.
  services.exact_names = true;
  File file(services);
  // Replacing writes beside the file and renames at a good close; a device
  // (such as /dev/stdout) is written as it goes.
  const bool written =
      file.open(kAccessReplace, kKindText, path) && file.write_text(plot_svg(plot)) && file.close();
  if (written) return {};
  // Taken before the close below, so that nothing it does can change the reason reported.
  const std::string why(file.error_text());
  file.close();
  return "cannot write " + path + ": " + why;
}

}  // namespace calvox
