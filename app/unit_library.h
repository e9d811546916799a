#pragma once
// The unit library: the unit files of units/, found by name for --units.
//
// A unit file named on the command line is opened as given when the name
// has a "/" or names a file in the working directory (".QV" added when it
// has no extension, as for every model name). Otherwise it is the library
// file units/NAME, looked for the way the help file is (console/data_files.h):
// units/ in the working directory, beside the program (the build copies the
// library there) and in <program directory>/../share/calvox/ (where it is
// installed). When none of these exists the name is kept as given, so that
// the load reports the name the user typed.

#include <string>

namespace calvox {

std::string unit_file_path(const std::string& name, const std::string& program_path);

// Why the unit file `path` (as unit_file_path() gave it) cannot be loaded
// although something of that name exists: a directory, or not a file (a
// device, a pipe), with no NAME.QV beside it either. Empty otherwise; when
// nothing of the name exists, the load says so.
std::string unit_file_refusal(const std::string& path);

}  // namespace calvox
