/*
 * Turns script text into a list of key items in two passes: the text is first converted whole to
 * code page 437 bytes, then those bytes are walked, each becoming one key item or, from "<" to
 * ">", one looked-up name. Any fault sets the error and leaves the item list empty, so a caller
 * gets the complete script or none of it. Errors are the only failure signal, so they must be
 * tested before the items are used.
 */
#include "console/key_script.h"

#include <cctype>

#include "console/cp437.h"

namespace calvox {
namespace {

// Names are stored in lower case, because the lookup lowers the script's name before comparing.
struct NamedKey {
  std::string_view name;
  KeyWord word;
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"enter", key_word(13, 0x1C)},
    {"esc", key_word(27, 0x01)},
    {"tab", key_word(9, 0x0F)},
    {"backtab", extended_key(kScanBackTab)},
    {"bksp", key_word(8, 0x0E)},
    {"del", extended_key(kScanDel)},
    {"ins", extended_key(kScanIns)},
    {"up", extended_key(kScanUp)},
    {"down", extended_key(kScanDown)},
    {"left", extended_key(kScanLeft)},
    {"right", extended_key(kScanRight)},
    {"home", extended_key(kScanHome)},
    {"end", extended_key(kScanEnd)},
    {"pgup", extended_key(kScanPgUp)},
    {"pgdn", extended_key(kScanPgDn)},
    {"ctrl-2", extended_key(kScanCtrl2)},
    {"alt-x", extended_key(kScanAltX)},
    {"lt", key_word('<', 0x33)},
};
// clang-format on

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Writes the item only on a match; on false the caller's item is untouched.
bool named_item(std::string_view name, ScriptItem& item) {
  std::string n = lower(name);
  for (const auto& k : kNamedKeys)
    if (n == k.name) {
      item = {ScriptItem::kKey, k.word};
      return true;
    }
  if (n == "break") {
    item = {ScriptItem::kBreak, kBreakWord};
    return true;
  }
  if (n == "dump") {
    item = {ScriptItem::kDump, 0};
    return true;
  }
  // The letter's place in the alphabet is the character byte: "ctrl-a" gives 1, "ctrl-z" gives 26.
  // "ctrl-1" fails the letter range.
  if (n.size() == 6 && n.compare(0, 5, "ctrl-") == 0 && n[5] >= 'a' && n[5] <= 'z') {
    item = {ScriptItem::kKey, key_word(static_cast<std::uint8_t>(n[5] - 'a' + 1), 0)};
    return true;
  }
  if (n.size() >= 2 && n[0] == 'f') {
    std::string_view digits = std::string_view(n).substr(1);
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
      // Stopping above 10 also keeps a long run of digits from overflowing v.
      if (v > 10) return false;
    }
    // The first-digit test refuses "f01". For "f10", v is 10 and the scan byte is 59 + 10 - 1 =
    // 68.
    if (v >= 1 && v <= 10 && digits[0] != '0') {
      item = {ScriptItem::kKey, extended_key(static_cast<std::uint8_t>(kScanF1 + v - 1))};
      return true;
    }
  }
  return false;
}

// The script as code page 437 bytes, one UTF-8 character at a time, so that a
// character the code page lacks is reported instead of becoming "?" (the Help
// key). Empty, with the character in `bad`, when one is found.
std::string script_bytes(std::string_view text, std::string& bad) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // The lead byte gives the sequence length: C3h means 2. A stray continuation byte counts as 1.
    std::size_t len = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < len; ++k)  // not a whole sequence: one byte as it is
      if (i + k >= text.size() || (static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) len = 1;
    const std::string_view piece = text.substr(i, len);
    const std::string bytes = utf8_to_cp437(piece);
    // A "?" result means no equivalent, unless the script itself has "?".
    if (bytes == "?" && piece != "?") {
      bad = std::string(piece);
      return {};
    }
    out += bytes;
    i += piece.size();
  }
  return out;
}

}  // namespace

KeyScript parse_key_script(std::string_view text) {
  KeyScript script;
  std::string bad;
  std::string bytes = script_bytes(text, bad);
  if (!bad.empty()) {
    script.error = "no key types the character '" + bad + "'";
    return script;
  }
  std::string_view s = bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n' || c == '\r') continue;
    if (c != '<') {
      script.items.push_back({ScriptItem::kKey, key_word(static_cast<std::uint8_t>(c), 0)});
      continue;
    }
    std::size_t close = s.find('>', i + 1);
    std::size_t nl = s.find_first_of("\r\n<", i + 1);
    // A line break or second "<" before the ">" means the name was left open, as in "<Up<Down>".
    if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
      script.error = "unterminated key name after \"<\" (write <lt> for a literal \"<\")";
      script.items.clear();
      return script;
    }
    std::string_view name = s.substr(i + 1, close - i - 1);
    ScriptItem item;
    if (!named_item(name, item)) {
      script.error = "unknown key name <" + std::string(name) + ">";
      script.items.clear();
      return script;
    }
    script.items.push_back(item);
    // The loop's own increment then steps past the ">".
    i = close;
  }
  return script;
}

}  // namespace calvox
