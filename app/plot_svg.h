#pragma once
// A plot as an SVG document: the plot area with a grid at the ticks, both
// axes with their tick labels and names ("name [unit]"), one polyline per
// curve in the series' colour (with the series' symbol at each point unless
// there are too many), and a legend: in the first corner of the plot area
// where it covers no curve, else beside the plot area (the picture is then
// wider).
//
// Each series is a group <g class="series" data-name="NAME"
// data-group="GROUP"> of its curves (data-group only when the table has
// several groups); every point of the series is a vertex of one of its
// polylines.

#include <string>

#include "app/plot.h"
#include "console/file_services.h"

namespace calvox {

inline constexpr int kSvgWidth = 800;
inline constexpr int kSvgHeight = 500;
// Series with more points than this are drawn without symbols.
inline constexpr std::size_t kSvgMaxSymbols = 200;

std::string plot_svg(const Plot& plot);

// Writes the plot's SVG document to `path` as a model is saved: into a
// hidden file beside it that takes the name only when it was written whole,
// so a failed write leaves the file that was there. Empty on success, else
// why it failed. `faults` (tests) is put on the file services.
std::string write_svg_file(const Plot& plot, const std::string& path, FileFaults* faults = nullptr);

// The text with &, <, >, " and ' written as XML references.
std::string xml_escape(const std::string& text);

}  // namespace calvox
