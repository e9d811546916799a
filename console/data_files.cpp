/*
 * Builds candidate paths in order of preference and stops at the first that existing_name accepts.
 */
#include "console/data_files.h"

#include <unistd.h>

#include <climits>

#include "console/file_services.h"

namespace calvox {

std::optional<std::string> find_data_file(const std::string& name,
                                          const std::string& program_path) {
  if (name.empty()) return std::nullopt;
  if (auto here = existing_name(name)) return here;
  std::size_t slash = program_path.rfind('/');
  // Without a slash the program's directory is unknown, so only the working directory counts.
  if (slash == std::string::npos) return std::nullopt;
  const std::string dir = program_path.substr(0, slash + 1);
  for (const std::string& candidate : {dir + name, dir + "../share/calvox/" + name})
    if (auto found = existing_name(candidate)) return found;
  return std::nullopt;
}

std::string running_program_path() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace calvox
