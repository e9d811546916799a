/*
 * Checks the chart by searching the SVG text for substrings, and its writing by real files in a
 * temporary directory. The helpers read counts and numbers straight from the text, so they depend
 * on the exact spacing, attribute order and line breaks plot_svg writes. Plots are built by hand,
 * and the pixel positions compared come out of the same document.
 */
#include "app/plot_svg.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace calvox {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hidden files are listed too, which is what lets a test notice a leftover beside the chart. The
// order is the directory's own, and a directory that cannot be opened gives an empty list.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Every write fails as on a full disk.
struct FullDisk : FileFaults {
  int before(FileCall call, std::string_view) override {
    // Only writes fail, so the file is already open when the error strikes.
    return call == FileCall::kWrite ? ENOSPC : 0;
  }
};

TEST(PlotSvg, EscapesText) {
  EXPECT_EQ(xml_escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  EXPECT_EQ(xml_escape("tab\tbell\a"), "tab\tbell ");
}

TEST(PlotSvg, OnePolylinePerCurveWithEveryPoint) {
  Plot p;
  p.x_name = "t";
  p.x_unit = "s";
  p.series = {{"y", "m<s>&", {{{0, 1}, {1, 2}, {2, 3}}, {{3, 4}}}, ""},
              {"z", "", {{{0, 0}, {3, 9}}}, ""}};
  const std::string svg = plot_svg(p);
  // rfind from position 0 matches only at the very start, where an XML declaration must stand.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(count(svg, "<g class=\"series\""), 2u);
  EXPECT_EQ(count(svg, "<polyline"), 3u);
  // Vertices are "x,y" pairs: 3 + 1 for y, 2 for z.
  std::size_t pairs = 0;
  // The 8 skips points=" itself, so the text up to the next quote is the vertex list, with one
  // comma per vertex.
  for (std::size_t at = svg.find("points=\""); at != std::string::npos;
       at = svg.find("points=\"", at + 1))
    pairs += count(svg.substr(at, svg.find('"', at + 8) - at), ",");
  EXPECT_EQ(pairs, 6u);
  EXPECT_NE(svg.find("y [m&lt;s&gt;&amp;]"), std::string::npos);  // the legend
  EXPECT_NE(svg.find(">t [s]</text>"), std::string::npos);
  EXPECT_NE(svg.find("marker-mid=\"url(#symbol1)\""), std::string::npos);
  EXPECT_EQ(svg.find("m<s>"), std::string::npos);
  // Too many points for symbols.
  PlotSeries dense{"d", "", {{}}, ""};
  // The <= gives 201 points, one more than still get symbols.
  for (std::size_t i = 0; i <= kSvgMaxSymbols; ++i) dense.curves[0].push_back({double(i), 1});
  p.series = {dense};
  EXPECT_EQ(plot_svg(p).find("marker-mid"), std::string::npos);
}

TEST(PlotSvgFile, WrittenWholeOrNotAtAll) {
  // mkdtemp writes the directory's name over the X's, so this must be a writable array.
  char name[] = "/tmp/cvsXXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string dir = name, path = dir + "/chart.svg";
  Plot p;
  p.x_name = "t";
  p.series = {{"y", "", {{{0, 1}, {1, 2}}}, ""}};
  EXPECT_EQ(write_svg_file(p, path), "");
  EXPECT_EQ(read_file(path), plot_svg(p));

  // A failed write leaves the chart that was there, and no hidden file.
  std::ofstream(path, std::ios::binary) << "the old chart";
  FullDisk full;
  EXPECT_EQ(write_svg_file(p, path, &full),
            "cannot write " + path + ": Disk Space or Disk Directory Full");
  EXPECT_EQ(read_file(path), "the old chart");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"chart.svg"});
  EXPECT_EQ(write_svg_file(p, dir + "/none/chart.svg"),
            "cannot write " + dir + "/none/chart.svg: File Does Not Exist");
  // A name that differs in letter case is another file: the chart there stays.
  EXPECT_EQ(write_svg_file(p, dir + "/Chart.svg"), "");
  // This holds only on a file system that tells letter case apart.
  EXPECT_EQ(read_file(path), "the old chart");
  EXPECT_EQ(read_file(dir + "/Chart.svg"), plot_svg(p));
  ::unlink((dir + "/Chart.svg").c_str());
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

// The legend's box: x, y, width, height.
std::vector<double> legend_box(const std::string& svg) {
  const std::size_t at = svg.find("<g class=\"legend\">\n<rect");
  std::vector<double> box;
  // Each search starts at the legend, whose rect comes first, so the first hit is the box's own
  // attribute. stod stops at the closing quote.
  for (const char* attribute : {" x=\"", " y=\"", " width=\"", " height=\""}) {
    const std::size_t v = svg.find(attribute, at) + std::string(attribute).size();
    box.push_back(std::stod(svg.substr(v)));
  }
  return box;
}

double svg_width(const std::string& svg) {
  return std::stod(
      svg.substr(svg.find("<svg ") + svg.substr(svg.find("<svg ")).find("width=\"") + 7));
}

TEST(PlotSvg, GroupsHaveTheirOwnColourAndLegendEntry) {
  Plot p;
  p.x_name = "t";
  p.series = {{"y", "m", {{{0, 1}, {1, 2}}}, "T = 300 K"},
              {"y", "m", {{{0, 2}, {1, 4}}}, "T = 400 K"}};
  const std::string svg = plot_svg(p);
  // Colours go by position among the series, not by column name, so two groups of y differ.
  EXPECT_NE(svg.find("data-group=\"T = 300 K\" stroke=\"#1f77b4\""), std::string::npos);
  EXPECT_NE(svg.find("data-group=\"T = 400 K\" stroke=\"#d62728\""), std::string::npos);
  EXPECT_NE(svg.find(">y [m] (T = 300 K)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">y [m] (T = 400 K)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">y [m]</text>"), std::string::npos);  // the Y axis names y once
}

TEST(PlotSvg, TheLegendCoversNoData) {
  struct Case {
    std::vector<PlotPoint> points;
    bool outside;  // no corner is free
  };
  // The label below has 26 characters, so the legend is 222 by 26 and is tested with 6 more on
  // each side. At top right that spans x 544 to 778 and y 22 to 60, which clears a curve on the
  // frame (x 780, y 20) by 2 units.
  const Case cases[] = {
      {{{0, 0}, {10, 10}}, false},                           // rising: top left is free
      {{{0, 10}, {10, 0}}, false},                           // falling: top right is free
      {{{0, 10}, {5, 0}, {10, 10}}, false},                  // a valley: the bottom corners
      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},         // along the frame
      {{{.5, .5}, {.5, 9.5}, {9.5, 9.5}, {9.5, .5}}, true},  // inside it
      {{{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true},          // both diagonals
  };
  for (const Case& c : cases) {
    Plot p;
    p.x_name = "x";
    p.series = {{"a long name for the series", "", {c.points}, ""}};
    const std::string svg = plot_svg(p);
    const std::vector<double> box = legend_box(svg);
    // Every vertex of the curve is outside the box.
    const std::size_t at = svg.find("<polyline points=\"") + 18;
    std::string points = svg.substr(at, svg.find('"', at) - at);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const double x = std::stod(points), y = std::stod(points.substr(points.find(',') + 1));
      EXPECT_FALSE(x > box[0] && x < box[0] + box[2] && y > box[1] && y < box[1] + box[3])
          << x << "," << y;
      // Drops the pair just read and the space after it. After the last pair find gives npos, and
      // adding 1 wraps to 0, so the text stays as it is and the loop ends by its count.
      points = points.substr(std::min(points.size(), points.find(' ') + 1));
    }
    // A legend beside the plot makes the picture 1034 wide here; in a corner it stays at 800.
    EXPECT_EQ(svg_width(svg) > kSvgWidth, c.outside) << svg_width(svg);
  }
}

}  // namespace
}  // namespace calvox
