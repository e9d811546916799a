/*
 * Checks the menu logic without a screen or a keyboard: keys go straight to MenuState::key(), and
 * box lines are compared as strings. The MenuState tests cover layout, movement and choice. The
 * MenuTable tests pin the position, number and letter of the entries, because a help context is
 * 400 plus an entry's index, so an item that shifts would bring up the wrong help.
 */
#include "console/menu_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/menu_table.h"

namespace calvox {
namespace {

// Box bytes shown as ASCII so that expected lines stay readable.
std::string plain(const std::string& line) {
  // The keys are unsigned and the loop below reads the line as unsigned char, because plain char
  // may be signed and bytes above 127 would then not match. Bytes that are not in the map pass
  // through unchanged.
  static const std::map<unsigned char, char> box = {{179, '|'}, {196, '-'}, {205, '='}, {218, 'r'},
                                                    {191, '7'}, {192, 'L'}, {217, 'J'}, {195, '}'},
                                                    {180, '{'}, {212, 'l'}, {209, 'T'}, {181, ']'}};
  std::string s;
  for (unsigned char c : line) {
    auto it = box.find(c);
    s += it == box.end() ? static_cast<char>(c) : it->second;
  }
  return s;
}

TEST(MenuState, WindowMenuBox) {
  MenuState m(MenuId::kWindow);
  EXPECT_EQ(m.item_count(), 5);
  EXPECT_EQ(m.widest(), 8);
  // The 16-character title is wider than the item box of 8 + 5 = 13, so the title decides: 16 + 5
  // = 21.
  EXPECT_EQ(m.box_width(), 21);
  std::vector<std::string> lines;
  for (int i = 0; i < m.line_count(); ++i) lines.push_back(plain(m.line(i)));
  const std::vector<std::string> want = {
      "r-------------------7", "| / Window options  |", "l=======T===========]",
      "| 1 window  |",         "}-----------{",         "| Variable  |",
      "| Rule      |",         "| Unit      |",         "L-----------J",
  };
  // Every line but the item box is w wide; items are a + 5 wide.
  EXPECT_EQ(lines, want);
  EXPECT_EQ(m.bar_row(), 4);
  // The item box starts at column 80 - 13 = 67. Its border and one blank put the text, and so the
  // bar, at 69.
  EXPECT_EQ(m.bar_column(), 69);
  EXPECT_EQ(m.bar_width(), 8);
}

TEST(MenuState, CommandMenuSelectionWrapsAndSkipsSeparators) {
  struct Step {
    int key;
    const char* selected;
  };
  const Step steps[] = {
      {Key::kUp, "Quit"},     {Key::kDown, "Window"}, {Key::kDown, "Blank fields"},
      {Key::kEnd, "Quit"},    {Key::kHome, "Window"}, {Key::kPgDn, "Quit"},
      {Key::kUp, "Reset"},    {Key::kUp, "Examine"},  {Key::kUp, "Print"},
      {Key::kPgUp, "Window"},
  };
  MenuState m(MenuId::kCommand);
  EXPECT_EQ(m.item_count(), 14);
  for (const auto& s : steps) {
    auto r = m.key(s.key);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(m.item(m.selected()), s.selected) << s.key;
  }
  // Down from "Move rows" skips the separator.
  while (m.item(m.selected()) != "Move rows") m.key(Key::kDown);
  m.key(Key::kDown);
  EXPECT_EQ(m.item(m.selected()), "Storage");
  EXPECT_EQ(m.selected_table_index(), 19);
  EXPECT_EQ(m.selected_context(), 419);
  // The way back crosses the same separator, which checks that the skip follows the direction of
  // the key.
  m.key(Key::kUp);
  EXPECT_EQ(m.item(m.selected()), "Move rows");
}

TEST(MenuState, ChoiceKeys) {
  using M = MenuId;
  struct Case {
    MenuId menu;
    int key;
    bool done;
    char choice;
    bool beep;
    // The command context of the item a letter chose (it becomes the
    // selection, so help is about it); 0 when the key set no selection.
    int chosen_context;
  };
  // clang-format off
  const Case cases[] = {
      {M::kCommand, 'q',          true,  'Q', false, 424},
      {M::kCommand, 'w',          true,  'W', false, 411},
      {M::kCommand, 'p',          true,  'P', false, 420},
      {M::kCommand, 'v',          true,  'V', false, 0},  // the hidden letter has no line
      {M::kCommand, 'z',          false, 0,   true,  0},
      {M::kCommand, ' ',          false, 0,   true,  0},
      {M::kCommand, Key::kEscape, true,  0,   false, 0},
      {M::kCommand, Key::kCancel, true,  '*', false, 0},
      {M::kCommand, Key::kEnter,  true,  'W', false, 0},
      {M::kCommand, Key::kF9,     false, 0,   true,  0},
      {M::kWindow,  '1',          true,  '1', false, 401},
      {M::kWindow,  'v',          true,  'V', false, 403},
      {M::kSheet,   'u',          true,  'U', false, 409},
      {M::kSheet,   'v',          true,  'V', false, 407},
      {M::kStorage, 'v',          true,  'V', false, 430},
      {M::kStorage, 'w',          false, 0,   true,  0},
      {M::kReset,   'a',          true,  'A', false, 439},
      {M::kExamine, 'v',          true,  'V', false, 441},
      {M::kExamine, 'c',          true,  'C', false, 443},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new menu for each case puts the selection back on the first item, which is why Enter
    // answers 'W' in the command menu.
    MenuState m(c.menu);
    auto r = m.key(c.key);
    const int n = menu(c.menu).number;
    EXPECT_EQ(r.done, c.done) << n << " " << c.key;
    EXPECT_EQ(r.choice, c.choice) << n << " " << c.key;
    EXPECT_EQ(r.beep, c.beep) << n << " " << c.key;
    // The context counts only when the key set the selection. Enter chooses "Window" without
    // setting it, so 0 is expected even though selected_context() would give 411.
    EXPECT_EQ(r.moved ? m.selected_context() : 0, c.chosen_context) << n << " " << c.key;
  }
}

TEST(MenuState, QuestionStartsOnNo) {
  MenuState q = MenuState::question("Quit the Calvox program?");
  EXPECT_TRUE(q.is_question());
  EXPECT_EQ(q.item_count(), 2);
  EXPECT_EQ(q.key(Key::kEnter).choice, 'N');
  EXPECT_EQ(q.key('y').choice, 'Y');
  EXPECT_TRUE(q.key('v').beep);  // the hidden letter is only the command menu's
  // The y above chose "Yes" without moving the bar, since letters do not set the selection in a
  // question. Down therefore goes from "No" to "Yes"; had the bar moved, it would wrap back to
  // "No".
  q.key(Key::kDown);
  EXPECT_EQ(q.key(Key::kEnter).choice, 'Y');
  EXPECT_EQ(q.selected_table_index(), 35);
  // The title has 24 characters, while the items need only 3 + 5 = 8, so the title sets the width.
  EXPECT_EQ(q.box_width(), 24 + 5);
  EXPECT_EQ(plain(q.line(1)), "| Quit the Calvox program?  |");
  // Titles longer than the title buffer are cut.
  MenuState wide = MenuState::question(std::string(90, 'x'));
  // The 90 characters are cut to 75, and 75 + 5 fills the 80 columns exactly.
  EXPECT_EQ(wide.box_width(), 80);
}

// The menus laid out as one list of texts, as the help file's command keys
// number them: every title, item and separator at its index, exactly.
TEST(MenuTable, TextsSitAtTheirTableIndices) {
  const std::vector<std::string_view> want = {
      "/ Window options",
      "1 window",
      "",
      "Variable",
      "Rule",
      "Unit",
      "= Sheet options",
      "Variable",
      "Rule",
      "Unit",
      "/ Command options",
      "Window",
      "",
      "Blank fields",
      "Copy fields",
      "Delete rows",
      "Insert rows",
      "Move rows",
      "",
      "Storage",
      "Print",
      "",
      "Examine",
      "Reset",
      "Quit",
      "",  // 25: in no menu
      "/ Storage options",
      "Load file",
      "",
      "Save model",
      "Variable save",
      "Unit save",
      "",
      "Delete file",  // 33: also the question's number
      "No",
      "Yes",
      "/ Reset options",
      "Variable",
      "Sheet",
      "All",
      "/ Examine options",
      "Variable",
      "Expression",
      "Copy",
  };
  // Index 25 is never written and keeps its empty initial value. An index past the end makes at()
  // throw, so a table that outgrows the list fails the test.
  std::vector<std::string_view> table(want.size());
  for (const Menu& m : kMenus) {
    if (m.id != MenuId::kQuestion) table.at(static_cast<std::size_t>(m.number)) = m.title;
    for (int i = 1; i <= m.line_count(); ++i)
      table.at(static_cast<std::size_t>(m.number + i)) =
          m.lines[static_cast<std::size_t>(i - 1)].text;
  }
  EXPECT_EQ(table, want);
  struct Case {
    MenuId menu;
    int number;
    int items;
  };
  const Case cases[] = {
      {MenuId::kWindow, 0, 5},   {MenuId::kSheet, 6, 3},     {MenuId::kCommand, 10, 14},
      {MenuId::kStorage, 26, 7}, {MenuId::kQuestion, 33, 2}, {MenuId::kReset, 36, 3},
      {MenuId::kExamine, 40, 3},
  };
  // Item counts include separators, because these take an index too: the seven storage lines run
  // from 27 to 33.
  for (const Case& c : cases) {
    EXPECT_EQ(menu(c.menu).number, c.number);
    EXPECT_EQ(MenuState(c.menu).item_count(), c.items) << c.number;
    EXPECT_EQ(menu(c.menu).context(), 400 + c.number);
  }
}

// Letters are given in upper case, as key() converts them before it calls item_of(). The same 'V'
// names a visible line in the storage menu, the hidden item in the command menu and nothing in a
// question.
TEST(MenuTable, ItemsAndTheirLetters) {
  MenuState command(MenuId::kCommand);
  EXPECT_EQ(command.item_of('S'), static_cast<int>(CommandItem::kStorage));
  EXPECT_EQ(command.item_of('V'), static_cast<int>(CommandItem::kVersion)) << "hidden";
  EXPECT_EQ(command.item_of(' '), -1) << "a separator's blank";
  EXPECT_EQ(command.item_of('Z'), -1);
  EXPECT_EQ(MenuState(MenuId::kStorage).item_of('V'), static_cast<int>(StorageItem::kVariableSave));
  EXPECT_EQ(MenuState::question("?").item_of('V'), -1);
  EXPECT_EQ(menu_letter(WindowItem::kOneWindow), '1');
  EXPECT_EQ(menu_letter(SheetItem::kUnit), 'U');
  EXPECT_EQ(menu_letter(CommandItem::kVersion), 'V');
  EXPECT_EQ(menu_letter(Answer::kYes), 'Y');
  EXPECT_EQ(menu_letter(ExamineItem::kExpression), 'E');
}

}  // namespace
}  // namespace calvox
