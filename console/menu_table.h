#pragma once
// The menu table: every pop-up menu's title and items, indexed from 0.
//
// A menu is named by the index of its title; its items follow it directly.
// An empty item is a separator line. Index 33 doubles as the menu number of
// the yes/no question, whose items are at 34 and 35 and whose title is the
// question itself.

#include <cstdint>
#include <iterator>
#include <string_view>

namespace calvox {

inline constexpr std::string_view kMenuTable[] = {
    "/ Window options",   // 0
    "1 window",           // 1
    "",                   // 2
    "Variable",           // 3
    "Rule",               // 4
    "Unit",               // 5
    "= Sheet options",    // 6
    "Variable",           // 7
    "Rule",               // 8
    "Unit",               // 9
    "/ Command options",  // 10
    "Window",             // 11
    "",                   // 12
    "Blank fields",       // 13
    "Copy fields",        // 14
    "Delete rows",        // 15
    "Insert rows",        // 16
    "Move rows",          // 17
    "",                   // 18
    "Storage",            // 19
    "Print",              // 20
    "",                   // 21
    "Examine",            // 22
    "Reset",              // 23
    "Quit",               // 24
    "",                   // 25
    "/ Storage options",  // 26
    "Load file",          // 27
    "",                   // 28
    "Save model",         // 29
    "Variable save",      // 30
    "Unit save",          // 31
    "",                   // 32
    "Delete file",        // 33
    "No",                 // 34
    "Yes",                // 35
    "/ Reset options",    // 36
    "Variable",           // 37
    "Sheet",              // 38
    "All",                // 39
    "/ Examine options",  // 40
    "Variable",           // 41
    "Expression",         // 42
    "Copy",               // 43
};

inline constexpr int kMenuTableSize = static_cast<int>(std::size(kMenuTable));

// Menu numbers used by the shell.
inline constexpr int kWindowMenu = 0;
inline constexpr int kSheetMenu = 6;
inline constexpr int kCommandMenu = 10;
inline constexpr int kStorageMenu = 26;
inline constexpr int kYesNoMenu = 33;
inline constexpr int kResetMenu = 36;
inline constexpr int kExamineMenu = 40;

// Number of items of menu m: 5, 3, 14, 7 for the named menus and 2 for any
// other index (the yes/no question).
inline constexpr int menu_item_count(int m) {
  switch (m) {
    case kWindowMenu: return 5;
    case kSheetMenu: case kResetMenu: case kExamineMenu: return 3;
    case kCommandMenu: return 14;
    case kStorageMenu: return 7;
    default: return 2;
  }
}

}  // namespace calvox
