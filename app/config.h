#pragma once
// The configuration file CALVOX.CFG: yes/no settings read at start-up.
//
// Each line that starts (after blanks) with a letter names a setting by its
// first letter, or its first two for "S": B the key-hint line, U the colour
// set, SL snow avoidance, SO line-drawing characters ("N" gives plain "="
// and "-" lines), I the extended iteration ("N": the Newton iteration
// alone). The rest of the word is free; the value is the first
// non-blank character after the first ":", Y or N in either case. Lines that
// start with anything else are ignored. The first line naming no setting or
// giving no Y/N value ends the read; what came before it stays applied.

#include <string_view>

#include "console/file_services.h"

namespace calvox {

enum class ConfigSetting {
  kKeyHints,
  kColourSet,
  kSnowAvoidance,
  kLineCharacters,
  kExtendedIteration
};

struct ConfigLine {
  enum class Kind { kIgnored, kSetting, kInvalid };
  Kind kind = Kind::kIgnored;
  ConfigSetting setting = ConfigSetting::kKeyHints;
  bool value = false;
};

ConfigLine parse_config_line(std::string_view line);

// What the settings change.
struct ConfigTargets {
  bool& colour_set;   // true: the colour attribute set
  bool& key_hints;    // row 24 shows the key hints
  bool& plain_lines;  // "=" and "-" instead of the line-drawing characters
  bool& extended_iteration;
};

// Reads CALVOX.CFG from the working directory and applies its lines. True
// when the file is absent or valid, false at the first invalid line.
bool read_configuration(FileServices& files, const ConfigTargets& targets);

// The iteration setting alone (a solve without a terminal has no display to
// set up): extended unless the file's lines up to the first invalid one say
// otherwise.
// `valid` is cleared when the file exists but is not a valid configuration
// (its lines up to the bad one still count).
bool configured_extended_iteration(FileServices& files, bool& valid);

}  // namespace calvox
