#pragma once
// Finding the files the program reads besides the user's own: the help file.
//
// A data file is looked for in the working directory first (a name that
// differs only in letter case counts, as for every existing file), then in
// the program's own directory (where the build writes it), then in
// <program directory>/../share/calvox/ (where it is installed). The first
// name that exists is the one used, even if it then cannot be read.

#include <optional>
#include <string>

namespace calvox {

std::optional<std::string> find_data_file(const std::string& name, const std::string& program_path);

// The full path of the running program; empty when it cannot be found out.
std::string running_program_path();

}  // namespace calvox
