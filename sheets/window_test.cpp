/*
 * Checks the cursor arithmetic of a window on sheets from a SheetSet, with no screen involved.
 * Each test builds a window, sends keys through move_cursor and compares the cursor, the first
 * shown row and the requested redraw. Expected numbers depend on the row limits and end columns of
 * the real descriptors, so changing a sheet's layout means changing them here too.
 */
#include "sheets/window.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "sheets/sheet_set.h"
#include "sheets/test_sheet.h"

namespace calvox {
namespace {

TestRow rows[32];

struct WindowFixture : ::testing::Test {
  SheetSet set;
  // Builds a table-mode window and fills rows 0 to filled - 1. The height and mode must be set
  // before lay_out, which derives the number of shown rows from them.
  Window table(SheetInstance& s, int height, int filled = 0) {
    Window w;
    w.sheet = &s;
    w.height = static_cast<std::int16_t>(height);
    w.form = false;
    for (int i = 0; i < filled; ++i) set_row(s, &rows[i], i);
    lay_out(w);
    return w;
  }
};

TEST_F(WindowFixture, DownStopsAtTheLastPossibleRowWhateverIsFilled) {
  struct Case {
    SheetInstance* sheet;
    int last;
  };
  // The expected values are the sheets' row limits less one. The cursor starts at row 0, so the
  // number of accepted moves equals the final row.
  for (auto c : {Case{&set.rule_sheet(), 23}, Case{&set.variable_sheet(), 31}}) {
    Window w = table(*c.sheet, 22, 3);
    int moves = 0;
    while (!move_cursor(w, Key::kDown).refused) ++moves;
    EXPECT_EQ(moves, c.last);
    EXPECT_EQ(w.cursor_row, c.last);
    EXPECT_TRUE(w.is_visible(w.cursor_row));
    // End goes back to the last filled row.
    move_cursor(w, Key::kEnd);
    EXPECT_EQ(w.cursor_row, 2);
  }
  // No row is filled here, so End has to bring the cursor back from 5 to 0.
  Window empty = table(set.unit_sheet(), 11);
  empty.cursor_row = 5;
  move_cursor(empty, Key::kEnd);
  EXPECT_EQ(empty.cursor_row, 0);
}

TEST_F(WindowFixture, ColumnKeysInTableAndFormMode) {
  Window w = table(set.variable_sheet(), 11);
  w.cursor_column = 1;
  struct Step {
    int key;
    bool refused;
    int column;
  };
  // The steps form one sequence, each starting from the column the previous one left. The last
  // column is 5, so Tab is accepted once and then refused.
  const Step steps[] = {
      {Key::kTab, false, 5},  {Key::kTab, true, 5},      {Key::kRight, true, 5},
      {Key::kLeft, false, 4}, {Key::kBackTab, false, 0}, {Key::kBackTab, true, 0},
      {Key::kLeft, true, 0},  {Key::kRight, false, 1},
  };
  for (const auto& s : steps) {
    auto m = move_cursor(w, s.key);
    EXPECT_TRUE(m.handled);
    EXPECT_EQ(m.refused, s.refused) << s.key;
    EXPECT_EQ(w.cursor_column, s.column) << s.key;
  }
  EXPECT_FALSE(move_cursor(w, Key::kBackspace).handled);

  SheetInstance sub;
  // A descriptor alone is enough: cursor movement in form mode reads no owner and no rows.
  sub.descriptor = &set.subsheet_descriptor();
  Window f;
  f.sheet = &sub;
  f.height = 11;
  lay_out(f);
  for (int key : {Key::kLeft, Key::kRight, Key::kTab, Key::kBackTab, Key::kUp})
    EXPECT_TRUE(move_cursor(f, key).refused) << key;
  EXPECT_FALSE(move_cursor(f, Key::kEnd).refused);
  // The subsheet has seven labels, so End stops at index 6, and the heading line checked below is
  // 7 - 0 + 1 = 8.
  EXPECT_EQ(f.cursor_row, 6);
  EXPECT_TRUE(move_cursor(f, Key::kDown).refused);
  move_cursor(f, Key::kHome);
  EXPECT_EQ(f.cursor_row, 0);
  EXPECT_EQ(f.heading_line, 8);
  EXPECT_EQ(f.field_start(), 29);
  EXPECT_EQ(f.field_width(), 50);
}

TEST_F(WindowFixture, ScrollingByOneLineAndPaging) {
  Window w = table(set.variable_sheet(), 11);  // shows 9 rows
  // Row 8 is the last of the shown rows 0 to 8. Down reaches row 9, the first row becomes 1 and
  // the cursor stays on the bottom line, 9 - 1 + 2 = 10.
  w.cursor_row = 8;
  EXPECT_EQ(move_cursor(w, Key::kDown).redraw, CursorRedraw::kScrollUp);
  EXPECT_EQ(w.first_row, 1);
  EXPECT_EQ(w.cursor_line(), 10);
  w.cursor_row = 1;
  EXPECT_EQ(move_cursor(w, Key::kUp).redraw, CursorRedraw::kScrollDown);
  EXPECT_EQ(w.first_row, 0);
  EXPECT_EQ(move_cursor(w, Key::kDown).redraw, CursorRedraw::kNone);

  // PgDn on a 22-line window moves 18 rows; the first row stops at 12.
  Window big = table(set.variable_sheet(), 22);
  struct Step {
    int key;
    int cursor, first;
  };
  // The second PgDn shows both clamps: the cursor goes from 18 to 36 and is held at 31, while the
  // first row goes from 12 to 30 and is held at 12.
  const Step steps[] = {
      {Key::kPgDn, 18, 12},
      {Key::kPgDn, 31, 12},
      {Key::kPgUp, 13, 0},
      {Key::kPgUp, 0, 0},
  };
  for (const auto& s : steps) {
    auto m = move_cursor(big, s.key);
    EXPECT_EQ(m.redraw, CursorRedraw::kAll);
    EXPECT_EQ(big.cursor_row, s.cursor) << s.key;
    EXPECT_EQ(big.first_row, s.first) << s.key;
    EXPECT_TRUE(big.is_visible(big.cursor_row));
  }
  // A jump far below lays the window out around the cursor.
  Window rules = table(set.rule_sheet(), 11, 24);
  EXPECT_EQ(move_cursor(rules, Key::kEnd).redraw, CursorRedraw::kAll);
  EXPECT_EQ(rules.cursor_row, 23);
  EXPECT_EQ(rules.first_row, 23 - 9 / 2);
  EXPECT_EQ(move_cursor(rules, Key::kHome).redraw, CursorRedraw::kAll);
  EXPECT_EQ(rules.first_row, 0);
}

TEST_F(WindowFixture, FieldSpansFollowEndColumns) {
  Window w = table(set.variable_sheet(), 11);
  struct Case {
    int column, start, width;
    char letter;
  };
  // Each width leaves out the gap after the column. Column 5 starts at 41 and is 38 wide, so with
  // its gap it ends at 80, the screen width.
  const Case cases[] = {{0, 0, 2, 's'}, {1, 3, 9, 'i'}, {3, 21, 9, 'o'}, {5, 41, 38, 'c'}};
  for (auto c : cases) {
    w.cursor_column = static_cast<std::int16_t>(c.column);
    EXPECT_EQ(w.field_start(), c.start);
    EXPECT_EQ(w.field_width(), c.width);
    EXPECT_EQ(w.current_field()->letter, c.letter);
  }
  Window r = table(set.rule_sheet(), 11, 2);
  r.cursor_column = 0;
  EXPECT_EQ(r.field_width(), 1);
  r.cursor_row = 1;
  EXPECT_EQ(r.current_row_object(), &rows[1]);
  // Only rows 0 and 1 were filled, so row 2 is within the sheet but has no object.
  r.cursor_row = 2;
  EXPECT_EQ(r.current_row_object(), nullptr);
}

}  // namespace
}  // namespace calvox
