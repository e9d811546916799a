#include "app/plot_svg.h"

#include <gtest/gtest.h>

#include <dirent.h>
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
  int before(FileCall call, std::string_view) override { return call == FileCall::kWrite ? ENOSPC : 0; }
};

TEST(PlotSvg, EscapesText) {
  EXPECT_EQ(xml_escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  EXPECT_EQ(xml_escape("tab\tbell\a"), "tab\tbell ");
}

TEST(PlotSvg, OnePolylinePerCurveWithEveryPoint) {
  Plot p;
  p.x_name = "t";
  p.x_unit = "s";
  p.series = {{"y", "m<s>&", {{{0, 1}, {1, 2}, {2, 3}}, {{3, 4}}}}, {"z", "", {{{0, 0}, {3, 9}}}}};
  const std::string svg = plot_svg(p);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(count(svg, "<g class=\"series\""), 2u);
  EXPECT_EQ(count(svg, "<polyline"), 3u);
  // Vertices are "x,y" pairs: 3 + 1 for y, 2 for z.
  std::size_t pairs = 0;
  for (std::size_t at = svg.find("points=\""); at != std::string::npos;
       at = svg.find("points=\"", at + 1))
    pairs += count(svg.substr(at, svg.find('"', at + 8) - at), ",");
  EXPECT_EQ(pairs, 6u);
  EXPECT_NE(svg.find("y [m&lt;s&gt;&amp;]"), std::string::npos);  // the legend
  EXPECT_NE(svg.find(">t [s]</text>"), std::string::npos);
  EXPECT_NE(svg.find("marker-mid=\"url(#symbol1)\""), std::string::npos);
  EXPECT_EQ(svg.find("m<s>"), std::string::npos);
  // Too many points for symbols.
  PlotSeries dense{"d", "", {{}}};
  for (std::size_t i = 0; i <= kSvgMaxSymbols; ++i) dense.curves[0].push_back({double(i), 1});
  p.series = {dense};
  EXPECT_EQ(plot_svg(p).find("marker-mid"), std::string::npos);
}

TEST(PlotSvgFile, WrittenWholeOrNotAtAll) {
  char name[] = "/tmp/cvsXXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string dir = name, path = dir + "/chart.svg";
  Plot p;
  p.x_name = "t";
  p.series = {{"y", "", {{{0, 1}, {1, 2}}}}};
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
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace calvox
