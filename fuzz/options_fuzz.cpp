// The command line: the input's first line is the value of CALVOX_MEMORY
// (empty: unset), every further line one argument. What the options say is
// then checked and taken as main() takes it: the key script of --keys is
// parsed, the model's name gets its extension.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "console/key_script.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calvox;
  const std::vector<std::string_view> lines =
      fuzz::split_lines(fuzz::as_text(data, size), 64, 4096);
  if (lines.empty()) return 0;
  const std::string env(lines[0]);
  const std::vector<std::string> args(lines.begin() + 1, lines.end());
  const Options o = parse_options(args, env.empty() ? nullptr : env.c_str());
  if (!o.error.empty()) return 0;
  if (o.memory > kMaxMemoryBudget) std::abort();
  switch (o.mode) {
    case Options::Mode::kSolve:
      if (!o.model || o.model->empty()) std::abort();
      break;
    case Options::Mode::kPlay:
      if (o.script.empty()) std::abort();
      break;
    case Options::Mode::kKeys: parse_key_script(o.script); break;
    default: break;
  }
  const bool interactive = o.mode == Options::Mode::kRun || o.mode == Options::Mode::kPlay ||
                           o.mode == Options::Mode::kKeys;
  if (interactive && (o.json || !o.settings.empty())) std::abort();  // they need --solve
  if (o.model && o.mode != Options::Mode::kSolve) model_file_name(*o.model);
  return 0;
}
