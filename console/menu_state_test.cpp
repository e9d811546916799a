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
  static const std::map<unsigned char, char> box = {
      {179, '|'}, {196, '-'}, {205, '='}, {218, 'r'}, {191, '7'}, {192, 'L'},
      {217, 'J'}, {195, '}'}, {180, '{'}, {212, 'l'}, {209, 'T'}, {181, ']'}};
  std::string s;
  for (unsigned char c : line) {
    auto it = box.find(c);
    s += it == box.end() ? static_cast<char>(c) : it->second;
  }
  return s;
}

TEST(MenuState, WindowMenuBox) {
  MenuState m(kWindowMenu);
  EXPECT_EQ(m.item_count(), 5);
  EXPECT_EQ(m.widest(), 8);
  EXPECT_EQ(m.box_width(), 21);
  std::vector<std::string> lines;
  for (int i = 0; i < m.line_count(); ++i) lines.push_back(plain(m.line(i)));
  const std::vector<std::string> want = {
      "r-------------------7",
      "| / Window options  |",
      "l=======T===========]",
      "| 1 window  |",
      "}-----------{",
      "| Variable  |",
      "| Rule      |",
      "| Unit      |",
      "L-----------J",
  };
  // Every line but the item box is w wide; items are a + 5 wide.
  EXPECT_EQ(lines, want);
  EXPECT_EQ(m.bar_row(), 4);
  EXPECT_EQ(m.bar_column(), 69);
  EXPECT_EQ(m.bar_width(), 8);
}

TEST(MenuState, CommandMenuSelectionWrapsAndSkipsSeparators) {
  struct Step { int key; const char* selected; };
  const Step steps[] = {
      {kUp, "Quit"},          {kDown, "Window"},     {kDown, "Blank fields"},
      {kEnd, "Quit"},         {kHome, "Window"},     {kPgDn, "Quit"},
      {kUp, "Reset"},         {kUp, "Examine"},      {kUp, "Print"},
      {kPgUp, "Window"},
  };
  MenuState m(kCommandMenu);
  EXPECT_EQ(m.item_count(), 14);
  for (const auto& s : steps) {
    auto r = m.key(s.key);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(m.item(m.selected()), s.selected) << s.key;
  }
  // Down from "Move rows" skips the separator.
  while (m.item(m.selected()) != "Move rows") m.key(kDown);
  m.key(kDown);
  EXPECT_EQ(m.item(m.selected()), "Storage");
  EXPECT_EQ(m.selected_table_index(), 19);
  m.key(kUp);
  EXPECT_EQ(m.item(m.selected()), "Move rows");
}

TEST(MenuState, ChoiceKeys) {
  struct Case { int menu; int key; bool done; char choice; bool beep; };
  const Case cases[] = {
      {kCommandMenu, 'q', true, 'Q', false},  {kCommandMenu, 'v', true, 'V', false},
      {kCommandMenu, 'z', false, 0, true},    {kCommandMenu, ' ', false, 0, true},
      {kCommandMenu, kEscape, true, 0, false}, {kCommandMenu, kCancel, true, '*', false},
      {kCommandMenu, kEnter, true, 'W', false}, {kCommandMenu, kF9, false, 0, true},
      {kWindowMenu, '1', true, '1', false},   {kWindowMenu, 'v', true, 'V', false},
      {kSheetMenu, 'u', true, 'U', false},    {kSheetMenu, 'v', true, 'V', false},
      {kStorageMenu, 'v', true, 'V', false},  {kStorageMenu, 'w', false, 0, true},
      {kResetMenu, 'a', true, 'A', false},    {kExamineMenu, 'c', true, 'C', false},
  };
  for (const auto& c : cases) {
    MenuState m(c.menu);
    auto r = m.key(c.key);
    EXPECT_EQ(r.done, c.done) << c.menu << " " << c.key;
    EXPECT_EQ(r.choice, c.choice) << c.menu << " " << c.key;
    EXPECT_EQ(r.beep, c.beep) << c.menu << " " << c.key;
  }
}

TEST(MenuState, QuestionStartsOnNo) {
  MenuState q = MenuState::question("Quit the Calvox program?");
  EXPECT_TRUE(q.is_question());
  EXPECT_EQ(q.item_count(), 2);
  EXPECT_EQ(q.key(kEnter).choice, 'N');
  EXPECT_EQ(q.key('y').choice, 'Y');
  EXPECT_TRUE(q.key('v').beep);  // the hidden letter is only the command menu's
  q.key(kDown);
  EXPECT_EQ(q.key(kEnter).choice, 'Y');
  EXPECT_EQ(q.selected_table_index(), 35);
  EXPECT_EQ(q.box_width(), 24 + 5);
  EXPECT_EQ(plain(q.line(1)), "| Quit the Calvox program?  |");
  // Titles longer than the title buffer are cut.
  MenuState wide = MenuState::question(std::string(90, 'x'));
  EXPECT_EQ(wide.box_width(), 80);
}

TEST(MenuTable, CountsAndEntries) {
  EXPECT_EQ(kMenuTableSize, 44);
  EXPECT_EQ(kMenuTable[24], "Quit");
  EXPECT_EQ(kMenuTable[33], "Delete file");
  EXPECT_EQ(menu_item_count(33), 2);
  EXPECT_EQ(menu_item_count(26), 7);
}

}  // namespace
}  // namespace calvox
