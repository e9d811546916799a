// The whole program under random key scripts, as `calvox --play` runs it:
// the input is a key script typed into a fresh program that starts without
// a model in a working directory holding the help file, the example models
// and a few unit files. A first line that starts with "--" holds command-line
// options (--memory, --units, a model) for the start. Scripts are cut to
// kMaxKeys keys; once the script is used up the program must leave, and
// every key read after that is counted so that one that never does is found.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/options.h"
#include "console/headless_backend.h"
#include "console/key_script.h"
#include "fuzz/fuzz_support.h"

#ifndef CALVOX_FUZZ_SOURCE_DIR
#error "CALVOX_FUZZ_SOURCE_DIR names the source tree"
#endif
#ifndef CALVOX_FUZZ_HELP_FILE
#error "CALVOX_FUZZ_HELP_FILE names the built help file"
#endif

namespace {

using namespace calvox;

constexpr std::size_t kMaxKeys = 1000;
// Reads after the end of the script before the program is taken to hang.
constexpr int kMaxReadsAfterEnd = 100000;

class PlayerBackend final : public HeadlessBackend {
 public:
  PlayerBackend(std::vector<ScriptItem> script, std::atomic<int>& flag)
      : HeadlessBackend(std::move(script), nullptr, nullptr, false, flag) {}
  int read_key() override {
    if (input_ended() && ++reads_after_end_ > kMaxReadsAfterEnd) {
      std::fputs("the program does not leave at the end of the key script\n", stderr);
      std::abort();
    }
    return HeadlessBackend::read_key();
  }

 private:
  int reads_after_end_ = 0;
};

// The files of the working directory at the start of every run.
struct Baseline {
  Baseline() {
    const std::filesystem::path source = CALVOX_FUZZ_SOURCE_DIR;
    files.emplace_back("CALVOX.HLP", fuzz::read_bytes(CALVOX_FUZZ_HELP_FILE));
    auto add = [&](const std::string& folder, const std::string& file, const std::string& as) {
      files.emplace_back(as, fuzz::read_bytes((source / folder / file).string()));
    };
    for (const char* name : {"loan", "projectile", "idealgas", "system2x2", "kepler", "colebrook",
                             "tax", "accircuit", "units"})
      add("examples", std::string(name) + ".qv", std::string(name) + ".qv");
    for (const char* name : {"length", "temperature", "time"})
      add("units", std::string(name) + ".qv", "units/" + std::string(name) + ".qv");
  }
  void lay_out() const {
    std::filesystem::create_directory("units");
    for (const auto& [name, bytes] : files) fuzz::write_bytes(name, bytes);
  }
  std::vector<std::pair<std::string, std::string>> files;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir::enter();
  ::setenv("CALVOX_PRINTER", "LPT1.PRN", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir& dir = fuzz::ScratchDir::enter();
  static const Baseline baseline;
  std::string_view text = fuzz::as_text(data, size);

  Options options = parse_options({}, nullptr);
  if (text.rfind("--", 0) == 0) {
    const std::size_t end = text.find('\n');
    std::istringstream words{std::string(text.substr(0, end))};
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    options = parse_options(args, nullptr);
    if (!options.error.empty() || options.mode != Options::Mode::kRun) return 0;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  KeyScript script = parse_key_script(text);
  if (!script.error.empty()) return 0;
  if (script.items.size() > kMaxKeys) script.items.resize(kMaxKeys);

  dir.clear();
  baseline.lay_out();
  std::atomic<int> break_flag{0};
  PlayerBackend backend(std::move(script.items), break_flag);
  Application app(backend, options.memory, break_flag);
  app.program.exit = nullptr;  // leaving only ends the main loop
  if (!app.program.start(options.model, false, options.unit_files)) std::abort();
  app.program.main_loop();
  return 0;
}
