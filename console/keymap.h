#pragma once
// The main keys: what the main loop does with each key it reads.
//
// One line per key: its code, when the key event is consumed, the names the
// user knows it by, its hint on the key-hint line and the command it runs.
// The main loop looks keys up here (find_main_key); the key-hint line is
// composed from the entries with a hint, in table order; the keys of
// `--help` and the manual page are checked against the names. Help ("?" and
// F1) is answered by the key-event layer wherever keys are read, so its
// entry is only seen here when no help is installed.

#include <cstdint>
#include <string_view>

#include "console/keys.h"

namespace calvox {

// What a main key does.
enum class MainCommand : std::uint8_t {
  kRefuse,         // error tone
  kMoveCursor,     // a cursor key on the current window
  kEdit,           // edit the current field
  kRedraw,         // redraw the screen
  kInsertRow,      // insert a row at the cursor
  kLoad,           // load a model
  kSave,           // save the model
  kOneWindow,      // back to one window
  kSolve,          // solve the model
  kSheetAction,    // the current sheet's action (solving, on the model sheets)
  kCommandMenu,    // the command menu
  kSheetMenu,      // the sheet menu
  kSwitchWindow,   // switch windows
  kLeaveSubsheet,  // leave a subsheet
  kOpenSubsheet,   // open the row's subsheet
  kTypeIntoField,  // start an entry with the character as its first
};

// When the main loop consumes the key event that ran a command.
enum class Consume : std::uint8_t {
  kBefore,     // before the command runs
  kAfter,      // after it
  kByCommand,  // the command consumes it (menus and the field editor read on)
};

struct MainKey {
  int key;  // a character, or a special key code (Key::k...)
  Consume consume;
  // The names the user knows the key by, separated by blanks (the first one
  // on the hint line); empty for keys documented as a group (cursor keys).
  std::string_view names;
  std::string_view hint;  // the key-hint line's text; empty: not shown there
  MainCommand command;
};

// clang-format off
inline constexpr MainKey kMainKeys[] = {
    {Key::kHelp,    Consume::kBefore,    "F1 ?",      "Help",          MainCommand::kRefuse},
    {Key::kCancel,  Consume::kBefore,    "F2",        "Cancel",        MainCommand::kRefuse},
    {Key::kEdit,    Consume::kBefore,    "F5 Ctrl-E", "Edit",          MainCommand::kEdit},
    {Key::kF9,      Consume::kBefore,    "F9",        "Solve",         MainCommand::kSolve},
    {'/',           Consume::kByCommand, "/",         "Commands",      MainCommand::kCommandMenu},
    {'=',           Consume::kByCommand, "=",         "Sheets",        MainCommand::kSheetMenu},
    {';',           Consume::kAfter,     ";",         "Window switch", MainCommand::kSwitchWindow},
    {'!',           Consume::kBefore,    "!",         "",              MainCommand::kSheetAction},
    {'<',           Consume::kAfter,     "<",         "",              MainCommand::kLeaveSubsheet},
    {'>',           Consume::kBefore,    ">",         "",              MainCommand::kOpenSubsheet},
    {Key::kF3,      Consume::kBefore,    "F3",        "",              MainCommand::kLoad},
    {Key::kF4,      Consume::kBefore,    "F4",        "",              MainCommand::kSave},
    {Key::kF6,      Consume::kBefore,    "F6",        "",              MainCommand::kOneWindow},
    {Key::kInsert,  Consume::kBefore,    "Ins",       "",              MainCommand::kInsertRow},
    {Key::kRedraw,  Consume::kBefore,    "Ctrl-L",    "",              MainCommand::kRedraw},
    {Key::kUp,      Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kDown,    Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kLeft,    Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kRight,   Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kHome,    Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kEnd,     Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kPgUp,    Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kPgDn,    Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kTab,     Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
    {Key::kBackTab, Consume::kBefore,    "",          "",              MainCommand::kMoveCursor},
};
// clang-format on

// Any other character starts an entry; any other special key is refused.
inline constexpr MainKey kOtherCharacter{0, Consume::kByCommand, "", "",
                                         MainCommand::kTypeIntoField};
inline constexpr MainKey kOtherSpecialKey{0, Consume::kBefore, "", "", MainCommand::kRefuse};

// The entry for a key: `key` is a character (0 to 255) or a special key code.
constexpr const MainKey& find_main_key(int key) {
  for (const MainKey& k : kMainKeys)
    if (k.key == key) return k;
  return key >= kSpecial ? kOtherSpecialKey : kOtherCharacter;
}

// The first of an entry's names.
constexpr std::string_view first_name(const MainKey& k) {
  return k.names.substr(0, k.names.find(' '));
}

constexpr bool main_keys_are_sound() {
  for (const MainKey& a : kMainKeys) {
    // A special key is consumed before its command; a hint shows a name.
    if (a.key >= kSpecial && a.consume != Consume::kBefore) return false;
    if (!a.hint.empty() && a.names.empty()) return false;
    for (const MainKey& b : kMainKeys)
      if (&a != &b && a.key == b.key) return false;
  }
  return true;
}
static_assert(main_keys_are_sound(), "a main key is listed twice, or breaks a rule of the table");

}  // namespace calvox
