// calvox: the equation-solving worksheet, the key-script player, or a solve
// without a terminal.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/options.h"
#include "app/program.h"
#include "app/solve_output.h"
#include "app/solve_run.h"
#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/signals.h"
#include "console/terminal_backend.h"

namespace {

using calvox::Options;

int fail(const std::string& what) {
  std::fprintf(stderr, "calvox: %s\nTry 'calvox --help' for more information.\n", what.c_str());
  return 2;
}

// --solve: the report on standard output, the errors the program showed on
// standard error; a failure that leaves nothing to report has one line there.
int solve(const Options& options) {
  calvox::SolveRequest request{*options.model, options.unit_files, options.settings,
                               options.memory};
  const calvox::SolveReport report = calvox::run_solve(request);
  const int status = report.exit_status();
  for (const std::string& m : report.messages)
    if (status < 2 || m != report.error) std::fprintf(stderr, "calvox: %s\n", m.c_str());
  if (status >= 2) {
    std::fprintf(stderr, "calvox: %s\n", report.error.c_str());
    return status;
  }
  const std::string out = options.json ? calvox::format_json(report) : calvox::format_plain(report);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "calvox: cannot write the result: %s\n", std::strerror(errno));
    return 2;
  }
  if (status != 0) std::fprintf(stderr, "calvox: %s\n", calvox::outcome_text(report).c_str());
  return status;
}

// Writes the code of every key event to the file named by CALVOX_KEY_LOG.
void attach_key_log(calvox::Program& program) {
  const char* path = std::getenv("CALVOX_KEY_LOG");
  if (!path || !*path) return;
  std::FILE* log = std::fopen(path, "a");
  if (!log) return;
  program.keyboard.on_event = [log](int code) {
    std::fprintf(log, "%d\n", code);
    std::fflush(log);
  };
}

int run(calvox::Backend& backend, const Options& options, bool banner) {
  calvox::Application app(backend, options.memory);
  calvox::Program& program = app.program;
  attach_key_log(program);
  if (!program.start(options.model, banner, options.unit_files)) {
    const std::string why = backend.open_failure();
    if (why.empty())
      return fail("standard input and output must be a terminal (use --play or --keys to run "
                  "without one)");
    std::fprintf(stderr, "calvox: %s\n", why.c_str());
    return 2;
  }
  return program.main_loop();
}

}  // namespace

int main(int argc, char** argv) {
  calvox::ignore_file_size_signal();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options = calvox::parse_options(args, std::getenv("CALVOX_MEMORY"));
  // The terminal needs the user's locale; a solve writes its own UTF-8 and
  // reads numbers the same everywhere (and starts faster without it).
  if (options.mode != Options::Mode::kSolve) std::setlocale(LC_ALL, "");
  if (!options.error.empty()) {
    if (options.mode != Options::Mode::kSolve) return fail(options.error);
    std::fprintf(stderr, "calvox: %s\n", options.error.c_str());
    return 3;
  }
  switch (options.mode) {
    case Options::Mode::kHelp: std::fputs(calvox::kUsage, stdout); return 0;
    case Options::Mode::kVersion: std::fputs(calvox::kVersionText, stdout); return 0;
    case Options::Mode::kRun: {
      calvox::TerminalBackend backend;
      return run(backend, options, true);
    }
    case Options::Mode::kSolve: return solve(options);
    case Options::Mode::kPlay:
    case Options::Mode::kKeys: break;
  }
  std::string text = options.script;
  if (options.mode == Options::Mode::kPlay && !calvox::read_key_script(options.script, text))
    return fail("cannot read key script '" + options.script + "': " + std::strerror(errno));
  calvox::KeyScript script = calvox::parse_key_script(text);
  if (!script.error.empty()) return fail("key script: " + script.error);
  calvox::HeadlessBackend backend(std::move(script.items), stdout, stderr, options.attrs);
  return run(backend, options, false);
}
