#pragma once
// The command line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/table_report.h"
#include "solver/iteration_report.h"

namespace calvox {

struct Options {
  enum class Mode { kRun, kPlay, kKeys, kSolve, kTable, kDescribe, kHelp, kVersion };
  Mode mode = Mode::kRun;
  std::string script;  // --play: the file ("-" for standard input); --keys: the text
  bool attrs = false;
  // The first argument that is not an option; with --solve, --table or
  // --describe, its value ("-": standard input).
  std::optional<std::string> model;
  std::vector<std::string> unit_files;  // --units, in order
  // --set, --guess and --unit, in order (--solve and --table).
  std::vector<Setting> settings;
  bool json = false;  // --json (--solve and --describe)
  // --table only.
  std::vector<Variation> variations;  // --vary, in order
  std::vector<std::string> show;      // --show, in order
  bool chain = false;                 // --chain
  int jobs = 1;                       // --jobs (0: one per usable core)
  std::int64_t shard_index = 0;       // --shard K/N
  std::int64_t shard_count = 1;
  std::optional<std::string> format;  // --format: "text", "csv" or "json"
  std::optional<PlotRequest> plot;    // --plot Y[,Y2...]:X
  std::string plot_log;               // --plot-log: "x", "y" or "xy"
  std::string plot_file;              // --plot-file
  std::size_t memory;
  // --iteration, in every mode: wins over the configuration file.
  std::optional<IterationMode> iteration;
  std::string error;  // not empty: the command line is bad, and why
};

// The largest model-data budget the memory option accepts.
inline constexpr std::size_t kMaxMemoryBudget = std::size_t{1} << 30;
// The most threads --jobs starts.
inline constexpr int kMaxJobs = 1024;

// Parses the arguments after the program name. env_memory is the value of
// CALVOX_MEMORY (null when unset); the option overrides it.
Options parse_options(const std::vector<std::string>& args, const char* env_memory);

// The longest key script --play reads (4 MiB: millions of key presses).
inline constexpr std::size_t kMaxKeyScriptBytes = std::size_t{4} << 20;

// Reads the whole key script FILE ("-": standard input) into text. Empty on
// success; otherwise the message saying why not: it cannot be read (also
// when FILE is a directory), or it is longer than kMaxKeyScriptBytes (found
// without reading further, so an endless input is refused too).
std::string read_key_script(const std::string& file, std::string& text);

extern const char kUsage[];
// The build's project version ("0.1.0"): the one version --version and the
// banner show.
extern const char kVersion[];
extern const char kVersionText[];  // "calvox " and kVersion, a line

}  // namespace calvox
