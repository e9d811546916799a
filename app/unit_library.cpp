/*
 * Picks the path to open for a unit name; the first case that fits wins.
 */
#include "app/unit_library.h"

#include "app/program.h"
#include "console/data_files.h"
#include "console/file_services.h"

namespace calvox {

std::string unit_file_path(const std::string& name, const std::string& program_path) {
  const std::string file = model_file_name(name);
  // Returns name, not file: "length" stays "length" when length.QV matched.
  if (name.find('/') != std::string::npos || existing_name(file)) return name;
  if (auto found = find_data_file("units/" + file, program_path)) return *found;
  return name;
}

}  // namespace calvox
