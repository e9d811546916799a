/*
 * Turns the lines of a configuration file into yes/no settings and writes them through references
 * the caller supplies. A line is first classified without side effects, then either skipped,
 * applied at once or taken as the end of the read. Settings are therefore applied in file order,
 * and a later line can override an earlier one.
 */
#include "app/config.h"

#include <cctype>

#include "console/text_buffer.h"

namespace calvox {

namespace {

// Past the end it gives a blank, which is neither a letter nor Y or N, so callers need no length
// check. The cast keeps a negative char out of toupper, where it would be undefined.
char upper_at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[i]))) : ' ';
}

}  // namespace

ConfigLine parse_config_line(std::string_view line) {
  ConfigLine out;
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return out;
  const char first = upper_at(line, i);
  if (first < 'A' || first > 'Z') return out;

  // Preset so that both early returns below report a bad line; only a Y or N value changes it.
  out.kind = ConfigLine::Kind::kInvalid;
  if (first == 'B') {
    out.setting = ConfigSetting::kKeyHints;
  } else if (first == 'U') {
    out.setting = ConfigSetting::kColourSet;
  } else if (first == 'I') {
    out.setting = ConfigSetting::kExtendedIteration;
  } else if (first == 'S' && upper_at(line, i + 1) == 'L') {
    out.setting = ConfigSetting::kSnowAvoidance;
  } else if (first == 'S' && upper_at(line, i + 1) == 'O') {
    out.setting = ConfigSetting::kLineCharacters;
  } else {
    return out;
  }

  // In "Slow screen: Y" the colon is at 11, so the search starts at 12 and finds Y at 13. With no
  // colon, v is the line's length and the value reads as blank, hence invalid.
  std::size_t v = line.find(':', i);
  v = v == std::string_view::npos ? line.size() : v + 1;
  while (v < line.size() && line[v] == ' ') ++v;
  const char value = upper_at(line, v);
  if (value != 'Y' && value != 'N') return out;
  out.kind = ConfigLine::Kind::kSetting;
  out.value = value == 'Y';
  return out;
}

bool read_configuration(FileServices& files, const ConfigTargets& targets) {
  TextBuffer name(File::kMaxName, "CALVOX");
  File file(files);
  // A failed open leaves the targets at the caller's values and counts as success.
  if (!file.open(name, kExtensionConfig, kAccessExisting, kKindText)) return true;
  TextBuffer line(82);
  while (file.read_line(line)) {
    const ConfigLine parsed = parse_config_line(line.view());
    if (parsed.kind == ConfigLine::Kind::kIgnored) continue;
    if (parsed.kind == ConfigLine::Kind::kInvalid) {
      file.close();
      return false;
    }
    switch (parsed.setting) {
      case ConfigSetting::kKeyHints: targets.key_hints = parsed.value; break;
      case ConfigSetting::kColourSet: targets.colour_set = parsed.value; break;
      // A terminal has no retrace to wait for: the line is checked and changes nothing.
      case ConfigSetting::kSnowAvoidance: break;
      case ConfigSetting::kLineCharacters:
        // The sense is reversed: N sets the flag, while Y leaves it as it is.
        if (!parsed.value) targets.plain_lines = true;
        break;
      case ConfigSetting::kExtendedIteration: targets.extended_iteration = parsed.value; break;
    }
  }
  file.close();
  return true;
}

bool configured_extended_iteration(FileServices& files, bool& valid) {
  bool colour = true, key_hints = true, plain_lines = false, extended = true;
  // The four references are matched by position and share one type, so their order must follow
  // ConfigTargets; a swap would still compile.
  valid = read_configuration(files, {colour, key_hints, plain_lines, extended});
  return extended;
}

}  // namespace calvox
