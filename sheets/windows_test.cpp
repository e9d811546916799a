#include "sheets/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "console/keys.h"
#include "console/messages.h"
#include "sheets/test_sheet.h"

namespace calvox {
namespace {

using testing::QueueBackend;
using testing::TestRow;
using testing::TestRows;

// A window owns the window it covers and its subsheet: it is never copied.
static_assert(!std::is_copy_constructible_v<Window> && !std::is_copy_assignable_v<Window>);

// Screen row as text, with the line characters shown as "=" and "-".
std::string text_of(const Screen& s, int row) {
  std::string t;
  for (int c = 0; c < kScreenCols; ++c) {
    std::uint8_t ch = s.cell(c, row).ch;
    t += ch == 0xCD ? '=' : ch == 0xC4 ? '-' : static_cast<char>(ch);
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

struct WindowsTest : ::testing::Test {
  TestRows rows;
  QueueBackend backend;
  Screen screen{backend};
  Memory memory{4096};
  SheetSet sheets{&memory};
  Windows windows{screen, sheets, &memory};

  void SetUp() override {
    rows.equip(sheets.variable_descriptor());
    rows.equip(sheets.rule_descriptor());
    rows.equip(sheets.unit_descriptor());
    rows.equip(sheets.subsheet_descriptor(), false);
    ASSERT_TRUE(windows.open_first_window(sheets.variable_sheet()));
    ASSERT_TRUE(windows.window_command('R').ok());
  }
  TestRow* put(SheetInstance& s, int index, std::map<char, std::string> f) {
    TestRow* r = rows.make(std::move(f));
    set_row(s, r, index);
    return r;
  }
};

TEST_F(WindowsTest, StartUpShowsVariablesAboveAndRulesBelow) {
  const std::string title_v = std::string(20, '=') + " VARIABLE SHEET " + std::string(44, '=');
  const std::string title_r = std::string(20, '=') + " RULE SHEET " + std::string(48, '=');
  EXPECT_EQ(text_of(screen, 2), title_v);
  EXPECT_EQ(text_of(screen, 3),
            "St Input---- Name--- Output--- Unit----- Comment" + std::string(31, '-'));
  EXPECT_EQ(text_of(screen, 13), title_r);
  EXPECT_EQ(text_of(screen, 14), "S " + std::string("Rule") + std::string(73, '-'));
  EXPECT_EQ(screen.cell(0, 2).attr, screen.attrs.heading);
  EXPECT_EQ(screen.cell(5, 4).attr, screen.attrs.data);
  ASSERT_TRUE(windows.two_windows());
  EXPECT_EQ(windows.current()->sheet, &sheets.rule_sheet());
  EXPECT_EQ(windows.current()->top_row, 13);
  EXPECT_EQ(windows.other()->height, 11);
  // The bar sits on the rule column of the first rule row.
  windows.place_cursor();
  EXPECT_EQ(screen.bar(), (Bar{15, 2, 78, true}));
  EXPECT_EQ(screen.cell(2, 15).attr, 0x30);
  EXPECT_EQ(screen.cell(1, 15).attr, screen.attrs.data);
}

TEST_F(WindowsTest, PlainLineCharactersAndRowsDrawnFieldByField) {
  windows.plain_lines = true;
  put(sheets.rule_sheet(), 0, {{'s', "*"}, {'r', "x = 2*y + 1"}});
  put(sheets.variable_sheet(), 1,
      {{'s', " G"}, {'i', "3"}, {'n', "a_much_too_long_name"}, {'c', "comment"}});
  windows.draw_windows();
  EXPECT_EQ(text_of(screen, 13).substr(0, 22), "==================== R");
  EXPECT_EQ(text_of(screen, 14).substr(0, 8), "S Rule--");
  EXPECT_EQ(text_of(screen, 15), "* x = 2*y + 1");
  // Every field is cut to its column and followed by a blank.
  EXPECT_EQ(text_of(screen, 5),
            " G 3" + std::string(9, ' ') + "a_much_" + std::string(21, ' ') + "comment");
}

TEST_F(WindowsTest, WindowCommandKeepsACursorPerHalf) {
  Window* lower = windows.current();
  lower->cursor_row = 4;
  // "/ W U" from the lower window: the unit sheet goes above, the rules stay below.
  sheets.unit_descriptor().top = {7, 0, 2};
  ASSERT_TRUE(windows.window_command('u').ok());
  EXPECT_EQ(windows.current()->sheet, &sheets.unit_sheet());
  EXPECT_EQ(windows.current()->top_row, 2);
  EXPECT_EQ(windows.current()->cursor_row, 7);
  EXPECT_EQ(windows.current()->cursor_column, 2);
  EXPECT_EQ(windows.other(), lower);
  EXPECT_EQ(lower->top_row, 13);
  // The variable sheet's upper-half cursor was remembered when its window closed.
  EXPECT_EQ(sheets.variable_descriptor().top.column, 1);
  // The rule sheet shown above and below keeps one cursor per half.
  EXPECT_TRUE(windows.switch_command().ok());
  EXPECT_EQ(windows.current(), lower);
  ASSERT_TRUE(windows.window_command('R').ok());  // new rule window above
  EXPECT_EQ(windows.current()->top_row, 2);
  EXPECT_EQ(windows.current()->cursor_row, 0);
  windows.current()->cursor_row = 9;
  ASSERT_TRUE(windows.window_command('1').ok());  // closes the lower rule window (row 4)
  EXPECT_EQ(sheets.rule_descriptor().bottom.row, 4);
  EXPECT_EQ(windows.current()->height, 22);
  EXPECT_FALSE(windows.two_windows());
  EXPECT_TRUE(windows.window_command('1').tone);
  EXPECT_TRUE(windows.switch_command().tone);
  EXPECT_TRUE(windows.window_command('x').tone);
  EXPECT_TRUE(windows.select_sheet('q').tone);
  ASSERT_TRUE(windows.window_command('r').ok());
  EXPECT_EQ(windows.current()->top_row, 13);
  EXPECT_EQ(windows.current()->cursor_row, 4);
  EXPECT_EQ(windows.other()->cursor_row, 9);
}

TEST_F(WindowsTest, SubsheetOpensOnAnEmptyRowAndClosesBySheetMenu) {
  ASSERT_TRUE(windows.switch_command().ok());
  Window* base = windows.current();
  base->cursor_row = 2;
  base->cursor_column = 3;
  EXPECT_TRUE(windows.open_subsheet().ok());
  Window* sub = windows.current();
  ASSERT_NE(sub, base);
  EXPECT_EQ(sub->next.get(), base);
  EXPECT_TRUE(sub->in_form());
  EXPECT_EQ(sub->cursor_row, 0);
  ASSERT_NE(get_row(sheets.variable_sheet(), 2), nullptr);  // an empty row object was made
  EXPECT_EQ(sub->sheet->owner, get_row(sheets.variable_sheet(), 2));
  EXPECT_EQ(text_of(screen, 2), std::string(20, '=') + " VARIABLE: " + std::string(49, '='));
  EXPECT_EQ(text_of(screen, 3), "Status:");
  EXPECT_EQ(text_of(screen, 9), "Comment:");
  EXPECT_EQ(screen.cell(0, 3).attr, screen.attrs.heading);
  EXPECT_EQ(screen.cell(29, 3).attr, screen.attrs.data);
  windows.place_cursor();
  EXPECT_EQ(screen.bar(), (Bar{3, 29, 78, true}));
  EXPECT_TRUE(windows.open_subsheet().tone);  // no subsheet of a subsheet
  EXPECT_TRUE(windows.select_sheet('V').ok());
  EXPECT_EQ(windows.current(), base);
  EXPECT_TRUE(windows.close_subsheet().tone);
  // Opening fails cleanly when the row cannot be made.
  rows.fail_create = true;
  base->cursor_row = 5;
  EXPECT_EQ(windows.open_subsheet().message_number(), Msg::kOutOfMemory);
  EXPECT_EQ(windows.current(), base);
  EXPECT_EQ(get_row(sheets.variable_sheet(), 5), nullptr);
  // The rule sheet has no subsheets.
  windows.switch_command();
  EXPECT_TRUE(windows.open_subsheet().tone);
}

TEST_F(WindowsTest, DetachAndReattachFollowTheRowObject) {
  TestRow* x = put(sheets.variable_sheet(), 0, {{'n', "x"}});
  // Subsheet of x in the lower window, the variable sheet above.
  ASSERT_TRUE(windows.select_sheet('v').ok());
  windows.current()->cursor_row = 0;
  ASSERT_TRUE(windows.open_subsheet().ok());
  SheetInstance* sub = windows.current()->sheet;
  ASSERT_TRUE(windows.switch_command().ok());
  // A name entry replaced x by y in the row under the upper window's cursor.
  TestRow* y = put(sheets.variable_sheet(), 0, {{'n', "y"}, {'c', "of y"}});
  windows.reattach(x, y);
  EXPECT_EQ(sub->owner, y);
  windows.draw_windows();
  EXPECT_EQ(text_of(screen, 20), "Comment:" + std::string(21, ' ') + "of y");
  // y deleted: the notice for its emptied row redraws the subsheet, which
  // keeps only its title and labels and refuses further subsheets.
  windows.detach_object(y);
  EXPECT_EQ(sub->owner, nullptr);
  windows.mark_object_changed(NoObject{}, sheets.variable_sheet());
  EXPECT_EQ(text_of(screen, 20), "Comment:");
  windows.switch_command();
  EXPECT_EQ(windows.open_subsheet().message_number(), Msg::kSubsheetDeleted);
  windows.draw_all_lines(*windows.current());
  EXPECT_EQ(text_of(screen, 13), std::string(20, '=') + " VARIABLE: " + std::string(49, '='));
  EXPECT_EQ(text_of(screen, 14), "Status:");
  rows.destroy(x);
}

TEST_F(WindowsTest, TemporaryWindowUndoesSwitchesAndKeepsTheCursor) {
  Window* user = windows.current();
  user->cursor_row = 3;
  windows.put_temporary_window();
  EXPECT_NE(windows.current(), user);
  windows.current()->cursor_row = 8;
  windows.switch_windows();  // the selection switched to the other window
  windows.remove_temporary_window();
  EXPECT_EQ(windows.current(), user);
  EXPECT_EQ(user->cursor_row, 3);
  EXPECT_EQ(user->next.get(), nullptr);
}

TEST_F(WindowsTest, SubsheetAndTemporaryWindowsGiveBackWhatTheyTook) {
  put(sheets.variable_sheet(), 0, {{'n', "x"}});
  ASSERT_TRUE(windows.select_sheet('v').ok());
  const std::size_t before = memory.used();
  ASSERT_TRUE(windows.open_subsheet().ok());
  Window* sub = windows.current();
  SheetInstance* instance = sub->sheet;
  const std::size_t open = memory.used();
  EXPECT_GT(open, before + Window::kBytes) << "the window and its subsheet instance";
  // A temporary window over the subsheet shows the same instance, costs
  // nothing and leaves the instance to the subsheet window.
  windows.put_temporary_window();
  EXPECT_TRUE(windows.temporary_window_shown());
  EXPECT_EQ(windows.current()->sheet, instance);
  EXPECT_EQ(memory.used(), open);
  windows.remove_temporary_window();
  EXPECT_FALSE(windows.temporary_window_shown());
  ASSERT_EQ(windows.current(), sub);
  EXPECT_EQ(sub->sheet->owner, get_row(sheets.variable_sheet(), 0));
  // The spare record comes back even when popped with the subsheets.
  windows.put_temporary_window();
  windows.pop_all_subsheets();
  EXPECT_FALSE(windows.temporary_window_shown());
  EXPECT_EQ(memory.used(), before);
  // Closing the other window frees its subsheet with it.
  ASSERT_TRUE(windows.open_subsheet().ok());
  ASSERT_TRUE(windows.switch_command().ok());
  ASSERT_TRUE(windows.window_command('1').ok());
  EXPECT_EQ(memory.used(), before - Window::kBytes);
}

TEST_F(WindowsTest, ChangedObjectIsDrawnOncePerCommandInEveryWindow) {
  TestRow* x = put(sheets.variable_sheet(), 0, {{'n', "x"}});
  put(sheets.variable_sheet(), 1, {{'n', "other"}});
  ASSERT_TRUE(windows.select_sheet('v').ok());  // the variable sheet in both windows
  ASSERT_TRUE(windows.switch_command().ok());
  ASSERT_TRUE(windows.open_subsheet().ok());  // and a subsheet of x in the upper one
  windows.switch_command();
  x->fields['n'] = "xx";
  rows.display_calls = 0;
  SheetInstance& vars = sheets.variable_sheet();
  windows.begin_changes();
  windows.mark_object_changed(row_notice(x), vars);
  windows.mark_object_changed(row_notice(x), vars);
  EXPECT_EQ(rows.display_calls, 0);  // nothing drawn inside the outer bracket
  windows.end_changes();
  // One row of six columns below, the whole seven-field subsheet above.
  EXPECT_EQ(rows.display_calls, 6 + 7);
  EXPECT_EQ(text_of(screen, 15), std::string(13, ' ') + "xx");

  // A row-match procedure replaces the default marking.
  int matched = 0;
  rows.procedures(sheets.variable_descriptor()).match = [&](WindowMarks& m, SheetInstance&,
                                                            const ChangeNotice&) {
    ++matched;
    m.mark_row(1);
  };
  rows.display_calls = 0;
  windows.mark_object_changed(UnitName{7}, vars);
  EXPECT_EQ(matched, 1);  // the subsheet window's descriptor has none
  EXPECT_EQ(rows.display_calls, 6);
  // A change-notify procedure does the marking itself.
  rows.procedures(sheets.unit_descriptor()).notify = [&](SheetInstance&, const ChangeNotice& o) {
    windows.mark_in_windows(o);
    windows.mark_in_windows(row_notice(x));
  };
  rows.display_calls = 0;
  windows.mark_object_changed(NoObject{}, sheets.unit_sheet());
  EXPECT_EQ(rows.display_calls, 7 + 6);
}

TEST_F(WindowsTest, ScrollingDrawsOnlyTheNewLineAndMatchesAFullRedraw) {
  for (int i = 0; i < 24; ++i) put(sheets.rule_sheet(), i, {{'r', "rule " + std::to_string(i)}});
  windows.draw_windows();
  Window& w = *windows.current();
  for (int i = 0; i < 8; ++i) windows.cursor_key(Key::kDown);
  rows.display_calls = 0;
  EXPECT_TRUE(windows.cursor_key(Key::kDown));  // row 9: one past the bottom
  EXPECT_EQ(w.first_row, 1);
  EXPECT_EQ(rows.display_calls, 2);  // the new bottom line's two columns
  ScreenImage scrolled = screen.image();
  windows.draw_all_lines(w);
  windows.place_cursor();
  EXPECT_EQ(screen.image().cells, scrolled.cells);
  EXPECT_EQ(text_of(screen, 15), "  rule 1");
  EXPECT_EQ(text_of(screen, 23), "  rule 9");
  windows.cursor_key(Key::kHome);
  EXPECT_EQ(text_of(screen, 15), "  rule 0");
  // A refused move discards type-ahead and beeps.
  backend.keys = {1, 2};
  int beeps = backend.beeps;
  EXPECT_TRUE(windows.cursor_key(Key::kUp));
  EXPECT_EQ(backend.beeps, beeps + 1);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_FALSE(windows.cursor_key(Key::kEnter));
  EXPECT_FALSE(windows.cursor_key('a'));
}

TEST_F(WindowsTest, MarkedBlockUsesTheBlockAttribute) {
  for (int i = 0; i < 5; ++i) put(sheets.rule_sheet(), i, {{'r', "r"}});
  windows.block = {true, 1, 0, 1, &sheets.rule_sheet(), nullptr};
  windows.cursor_key(Key::kDown);
  windows.cursor_key(Key::kDown);
  windows.cursor_key(Key::kDown);  // cursor on row 3: rows 1 to 3 are in the block
  windows.draw_all_lines(*windows.current());
  windows.screen().hide_bar();
  auto attr = [&](int col, int row) { return screen.cell(col, row).attr; };
  EXPECT_EQ(attr(2, 15), screen.attrs.data);   // row 0
  EXPECT_EQ(attr(2, 16), screen.attrs.block);  // row 1, rule column
  EXPECT_EQ(attr(0, 16), screen.attrs.data);   // row 1, status column is outside
  EXPECT_EQ(attr(2, 18), screen.attrs.block);  // row 3
  EXPECT_EQ(attr(2, 19), screen.attrs.data);   // row 4
  windows.block.block_column = -1;
  windows.draw_all_lines(*windows.current());
  EXPECT_EQ(attr(0, 17), screen.attrs.block);
  EXPECT_EQ(attr(79, 17), screen.attrs.block);
}

TEST_F(WindowsTest, FullWindowCoversBothHalvesUntilPopped) {
  Window* lower = windows.current();
  SheetDescriptor& d = sheets.disk_index_descriptor();
  d.columns.resize(2);  // the file dialog lays out the real ones
  d.columns[0].end_column = 2;
  d.columns[1].end_column = 55;
  d.columns[0].heading = d.columns[1].heading = "Selection";
  RowTable table;
  auto index = sheets.create_detached(&d, nullptr, &table);
  ASSERT_TRUE(windows.push_full_window(*index));
  EXPECT_EQ(windows.current()->top_row, 2);
  EXPECT_EQ(windows.current()->height, 22);
  EXPECT_EQ(windows.current()->next.get(), lower);
  EXPECT_EQ(text_of(screen, 3).substr(0, 12), "S Selection-") << "headings cut to their columns";
  windows.draw_windows();
  EXPECT_EQ(text_of(screen, 13), "") << "the full window is drawn over the lower half";
  windows.pop_window();
  EXPECT_EQ(windows.current(), lower);
  windows.draw_windows();
  EXPECT_EQ(text_of(screen, 13).substr(20, 12), " RULE SHEET ");
}

TEST_F(WindowsTest, OutOfMemoryLeavesTheWindowsAsTheyWere) {
  Memory tiny(0);
  SheetSet s2(&tiny);
  Windows w2(screen, s2, &tiny);
  EXPECT_FALSE(w2.open_first_window(s2.variable_sheet()));
  // With windows open, a new window that cannot be made changes nothing.
  Memory some(Window::kBytes);
  SheetSet s3(&some);
  Windows w3(screen, s3, &some);
  ASSERT_TRUE(w3.open_first_window(s3.variable_sheet()));
  EXPECT_EQ(w3.window_command('R').message_number(), Msg::kOutOfMemory);
  EXPECT_FALSE(w3.two_windows());
  EXPECT_EQ(w3.current()->height, 22);
  // The temporary window needs no memory.
  Window* user = w3.current();
  w3.put_temporary_window();
  EXPECT_NE(w3.current(), user);
  w3.remove_temporary_window();
  EXPECT_EQ(w3.current(), user);
}

}  // namespace
}  // namespace calvox
