#pragma once
// The command line.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/solve_report.h"

namespace calvox {

struct Options {
  enum class Mode { kRun, kPlay, kKeys, kSolve, kHelp, kVersion };
  Mode mode = Mode::kRun;
  std::string script;  // --play: the file ("-" for standard input); --keys: the text
  bool attrs = false;
  // The first argument that is not an option; with --solve, its value.
  std::optional<std::string> model;
  std::vector<std::string> unit_files;  // --units, in order
  std::vector<Setting> settings;        // --set, in order (--solve only)
  bool json = false;                    // --json (--solve only)
  std::size_t memory;
  std::string error;  // not empty: the command line is bad, and why
};

// The largest model-data budget the memory option accepts.
inline constexpr std::size_t kMaxMemoryBudget = std::size_t{1} << 30;

// Parses the arguments after the program name. env_memory is the value of
// CALVOX_MEMORY (null when unset); the option overrides it.
Options parse_options(const std::vector<std::string>& args, const char* env_memory);

// Reads the whole key script FILE ("-": standard input) into text. False,
// with errno set, when it cannot be read, also when FILE is a directory.
bool read_key_script(const std::string& file, std::string& text);

extern const char kUsage[];
extern const char kVersionText[];

}  // namespace calvox
