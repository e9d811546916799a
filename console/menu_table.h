#pragma once
// The menu table: every pop-up menu with its title and its items.
//
// The menus are numbered as one list of texts from 0: a menu's number is the
// index of its title, and its lines (items and separators) follow it
// directly. The help viewer keys command help on these numbers:
// kMenuContextBase + the menu's number while the menu opens,
// kMenuContextBase + an item's index while the item is selected (so
// "Storage", at 19, is help topic c419). The yes/no
// question's title is the question itself; its "No" and "Yes" are at 34 and
// 35, so its number is 33 (the last item of the storage menu).
//
// Each item names itself with an enumerator of its menu's item type; the
// chosen item comes back as that enumerator and its owner binds the action
// to it. An item is chosen by the upper-cased first character of its text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace calvox {

// The menus in table order.
enum class MenuId : std::uint8_t {
  kWindow,
  kSheet,
  kCommand,
  kStorage,
  kQuestion,
  kReset,
  kExamine
};
inline constexpr std::size_t kMenuCount = static_cast<std::size_t>(MenuId::kExamine) + 1;

// The items of each menu, in their order on the menu.
enum class WindowItem : std::uint8_t { kOneWindow, kVariable, kRule, kUnit };
enum class SheetItem : std::uint8_t { kVariable, kRule, kUnit };
enum class CommandItem : std::uint8_t {
  kWindow,
  kBlankFields,
  kCopyFields,
  kDeleteRows,
  kInsertRows,
  kMoveRows,
  kStorage,
  kPrint,
  kExamine,
  kReset,
  kQuit,
  kVersion,  // accepted by its letter, not shown
};
enum class StorageItem : std::uint8_t {
  kLoadFile,
  kSaveModel,
  kVariableSave,
  kUnitSave,
  kDeleteFile
};
enum class Answer : std::uint8_t { kNo, kYes };
enum class ResetItem : std::uint8_t { kVariable, kSheet, kAll };
enum class ExamineItem : std::uint8_t { kVariable, kExpression, kCopy };

// The menu whose items an item type names.
constexpr MenuId menu_of(WindowItem) { return MenuId::kWindow; }
constexpr MenuId menu_of(SheetItem) { return MenuId::kSheet; }
constexpr MenuId menu_of(CommandItem) { return MenuId::kCommand; }
constexpr MenuId menu_of(StorageItem) { return MenuId::kStorage; }
constexpr MenuId menu_of(Answer) { return MenuId::kQuestion; }
constexpr MenuId menu_of(ResetItem) { return MenuId::kReset; }
constexpr MenuId menu_of(ExamineItem) { return MenuId::kExamine; }

// One line of a menu's item box: an item, or a separator (empty text).
struct MenuLine {
  std::string_view text;
  int item = -1;  // the item's enumerator; -1 for a separator

  constexpr bool separator() const { return text.empty(); }
  // The choice letter: the upper-cased first character, blank for a separator.
  constexpr char letter() const {
    if (text.empty()) return ' ';
    char c = text[0];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
};

template <class Item>
constexpr MenuLine menu_item(Item item, std::string_view text) {
  return {text, static_cast<int>(item)};
}
inline constexpr MenuLine kMenuSeparator{};

inline constexpr int kMenuContextBase = 400;

struct Menu {
  MenuId id;
  int number;              // table index of the title
  std::string_view title;  // empty for the question, whose title is the question
  std::span<const MenuLine> lines;
  MenuLine hidden{};  // an item accepted by its letter though not shown

  constexpr int line_count() const { return static_cast<int>(lines.size()); }
  // Command context numbers: of the menu, and of its line i (1-based).
  constexpr int context() const { return kMenuContextBase + number; }
  constexpr int line_context(int i) const { return kMenuContextBase + number + i; }
};

inline constexpr MenuLine kWindowLines[] = {
    menu_item(WindowItem::kOneWindow, "1 window"), kMenuSeparator,
    menu_item(WindowItem::kVariable, "Variable"),  menu_item(WindowItem::kRule, "Rule"),
    menu_item(WindowItem::kUnit, "Unit"),
};
inline constexpr MenuLine kSheetLines[] = {
    menu_item(SheetItem::kVariable, "Variable"),
    menu_item(SheetItem::kRule, "Rule"),
    menu_item(SheetItem::kUnit, "Unit"),
};
inline constexpr MenuLine kCommandLines[] = {
    menu_item(CommandItem::kWindow, "Window"),
    kMenuSeparator,
    menu_item(CommandItem::kBlankFields, "Blank fields"),
    menu_item(CommandItem::kCopyFields, "Copy fields"),
    menu_item(CommandItem::kDeleteRows, "Delete rows"),
    menu_item(CommandItem::kInsertRows, "Insert rows"),
    menu_item(CommandItem::kMoveRows, "Move rows"),
    kMenuSeparator,
    menu_item(CommandItem::kStorage, "Storage"),
    menu_item(CommandItem::kPrint, "Print"),
    kMenuSeparator,
    menu_item(CommandItem::kExamine, "Examine"),
    menu_item(CommandItem::kReset, "Reset"),
    menu_item(CommandItem::kQuit, "Quit"),
};
inline constexpr MenuLine kStorageLines[] = {
    menu_item(StorageItem::kLoadFile, "Load file"),
    kMenuSeparator,
    menu_item(StorageItem::kSaveModel, "Save model"),
    menu_item(StorageItem::kVariableSave, "Variable save"),
    menu_item(StorageItem::kUnitSave, "Unit save"),
    kMenuSeparator,
    menu_item(StorageItem::kDeleteFile, "Delete file"),
};
inline constexpr MenuLine kAnswerLines[] = {
    menu_item(Answer::kNo, "No"),
    menu_item(Answer::kYes, "Yes"),
};
inline constexpr MenuLine kResetLines[] = {
    menu_item(ResetItem::kVariable, "Variable"),
    menu_item(ResetItem::kSheet, "Sheet"),
    menu_item(ResetItem::kAll, "All"),
};
inline constexpr MenuLine kExamineLines[] = {
    menu_item(ExamineItem::kVariable, "Variable"),
    menu_item(ExamineItem::kExpression, "Expression"),
    menu_item(ExamineItem::kCopy, "Copy"),
};

inline constexpr std::array<Menu, kMenuCount> kMenus = {{
    {MenuId::kWindow, 0, "/ Window options", kWindowLines},
    {MenuId::kSheet, 6, "= Sheet options", kSheetLines},
    {MenuId::kCommand, 10, "/ Command options", kCommandLines,
     menu_item(CommandItem::kVersion, "V")},
    {MenuId::kStorage, 26, "/ Storage options", kStorageLines},
    {MenuId::kQuestion, 33, "", kAnswerLines},
    {MenuId::kReset, 36, "/ Reset options", kResetLines},
    {MenuId::kExamine, 40, "/ Examine options", kExamineLines},
}};

constexpr const Menu& menu(MenuId id) { return kMenus[static_cast<std::size_t>(id)]; }

// The choice letter of an item.
template <class Item>
constexpr char menu_letter(Item item) {
  const Menu& m = menu(menu_of(item));
  for (const MenuLine& l : m.lines)
    if (l.item == static_cast<int>(item)) return l.letter();
  return m.hidden.letter();
}

// The rules the menu prompt relies on: each menu sits at its index in the
// list, the menus' table indices do not overlap (the question has no title
// entry), every menu starts and ends with an item and never has two
// separators together (the selection skips one), its items are its item
// type's enumerators in order (the hidden one last), and no two items share a
// letter.
consteval bool menu_table_is_sound() {
  int next_free = 0;
  for (std::size_t k = 0; k < kMenus.size(); ++k) {
    const Menu& m = kMenus[k];
    if (static_cast<std::size_t>(m.id) != k) return false;
    const bool question = m.id == MenuId::kQuestion;
    if (question != m.title.empty()) return false;
    if ((question ? m.number + 1 : m.number) < next_free) return false;
    next_free = m.number + 1 + static_cast<int>(m.lines.size());
    if (m.lines.empty() || m.lines.front().separator() || m.lines.back().separator()) return false;
    int expected = 0;
    char letters[32] = {};
    int letter_count = 0;
    for (std::size_t i = 0; i <= m.lines.size(); ++i) {
      const MenuLine& l = i < m.lines.size() ? m.lines[i] : m.hidden;
      if (i == m.lines.size() && l.separator()) break;  // no hidden item
      if (l.separator()) {
        if (l.item != -1 || m.lines[i - 1].separator()) return false;
        continue;
      }
      if (l.item != expected++ || l.letter() == ' ' || letter_count == 32) return false;
      for (int j = 0; j < letter_count; ++j)
        if (letters[j] == l.letter()) return false;
      letters[letter_count++] = l.letter();
    }
  }
  return true;
}
static_assert(menu_table_is_sound(), "the menu table breaks a rule of the menu prompt");

}  // namespace calvox
