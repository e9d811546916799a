/*
 * Resolves a unit name to a path, then lets that path be checked for a refusal message before
 * loading.
 */
#include "app/unit_library.h"

#include <sys/stat.h>

#include "app/program.h"
#include "console/data_files.h"
#include "console/file_services.h"

namespace calvox {

std::string unit_file_path(const std::string& name, const std::string& program_path) {
  const std::string file = model_file_name(name);
  if (name.find('/') != std::string::npos || existing_name(file)) return name;
  if (auto found = find_data_file("units/" + file, program_path)) return *found;
  return name;
}

std::string unit_file_refusal(const std::string& path) {
  const std::string file = model_file_name(path);
  // Equal names mean no extension was added, so a directory sub.QV still reaches the checks below.
  if (file != path && existing_name(file)) return {};  // NAME.QV is the unit file
  struct stat st {};
  // stat follows links, so a link to a regular file passes; any stat failure also returns empty.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return path + ": a directory, not a unit file";
  return path + ": not a file (a device or a pipe), so not a unit file";
}

}  // namespace calvox
