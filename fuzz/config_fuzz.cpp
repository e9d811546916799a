// The configuration file: the input is CALVOX.CFG, read as at start-up; each
// of its lines is also parsed on its own.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config.h"
#include "console/file_services.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace calvox;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir& dir = fuzz::ScratchDir::enter();
  const std::string_view input = fuzz::as_text(data, size);
  for (std::string_view line : fuzz::split_lines(input, 64, 200)) {
    const ConfigLine parsed = parse_config_line(line);
    if (parsed.kind == ConfigLine::Kind::kSetting && line.find_first_not_of(' ') == line.npos)
      std::abort();  // a blank line names no setting
  }
  dir.clear();
  fuzz::write_bytes("CALVOX.CFG", input);
  std::atomic<int> flag{0};
  FileServices files(&flag);
  bool colour = true, key_hints = true, plain_lines = false, extended = true;
  read_configuration(files, {colour, key_hints, plain_lines, extended});
  return 0;
}
