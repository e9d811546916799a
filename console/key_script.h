#pragma once
// Key scripts: text that stands for a sequence of key presses.
//
// Every character other than "<" and line breaks is one key press of that
// character (UTF-8 text is taken as code page 437 characters). "<Name>" is a
// named key, the name case-insensitive: Enter, Esc, Tab, BackTab, Bksp, Del,
// Ins, Up, Down, Left, Right, Home, End, PgUp, PgDn, F1 to F10, Break,
// Ctrl-A to Ctrl-Z, Ctrl-2, Alt-X, lt (a literal "<"), and dump (show the
// screen when the program next asks for a key).

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace calvox {

struct ScriptItem {
  enum Kind { kKey, kBreak, kDump };
  Kind kind = kKey;
  KeyWord word = 0;
  bool operator==(const ScriptItem&) const = default;
};

struct KeyScript {
  std::vector<ScriptItem> items;
  // Empty when the script is valid; otherwise what is wrong with it.
  std::string error;
};

KeyScript parse_key_script(std::string_view text);

}  // namespace calvox
