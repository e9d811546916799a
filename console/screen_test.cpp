/*
 * Checks Screen by reading characters and attributes straight from its image, with no refresh. The
 * first tests follow the highlight bar through writes, hiding, saving and restoring. The others
 * cover overlapping row moves, the write position, field padding and clipping at the screen's
 * edges.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/headless_backend.h"

namespace calvox {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // Declared before screen, which keeps a reference to it and so must be built after it and
  // destroyed before it.
  HeadlessBackend backend{{}, nullptr, nullptr};
  Screen screen{backend};

  std::string row_text(int row, int from = 0, int n = kScreenCols) {
    std::string s;
    for (int c = from; c < from + n; ++c) s += static_cast<char>(screen.cell(c, row).ch);
    return s;
  }
  std::uint8_t attr(int col, int row) { return screen.cell(col, row).attr; }
};

TEST_F(ScreenTest, WritesUnderTheShownBarKeepItHighlighted) {
  screen.fill_area(0, 3, 80, 1, 0x03);
  screen.set_bar(5, 3, 10);
  EXPECT_EQ(attr(5, 3), 0x03) << "a bar that is set is not shown yet";
  screen.show_bar();
  EXPECT_EQ(attr(4, 3), 0x03);
  EXPECT_EQ(attr(5, 3), 0x30);
  // Column 5 and width 10 make 14 the last highlighted column.
  EXPECT_EQ(attr(14, 3), 0x30);
  EXPECT_EQ(attr(15, 3), 0x03);

  // The 19 characters cross both ends of the bar, so one call has to store 0x02 outside it and
  // 0x20 inside.
  screen.write_chars(0, 3, "the quick brown fox", 0x02);
  EXPECT_EQ(row_text(3, 0, 19), "the quick brown fox");
  EXPECT_EQ(attr(4, 3), 0x02);
  EXPECT_EQ(attr(5, 3), 0x20);
  EXPECT_EQ(attr(14, 3), 0x20);
  EXPECT_EQ(attr(15, 3), 0x02);

  screen.hide_bar();
  // Hiding swaps what is there now, so the text's 0x02 appears and not the 0x03 from before it.
  for (int c = 0; c < 19; ++c) EXPECT_EQ(attr(c, 3), 0x02) << c;
  screen.hide_bar();  // hiding twice changes nothing
  EXPECT_EQ(attr(5, 3), 0x02);

  // A new bar hides the old one first.
  screen.show_bar();
  // The bar moves to row 4, so row 3 has to be swapped back while the old coordinates are still
  // known.
  screen.set_bar(0, 4, 3);
  EXPECT_EQ(attr(5, 3), 0x02);
  EXPECT_FALSE(screen.bar().shown);
}

TEST_F(ScreenTest, SaveAndRestoreBringBackCellsAndTheShownBar) {
  screen.fill_area(0, 0, 80, 25, 0x07);
  screen.write_chars(10, 5, "under the menu", 0x03);
  screen.set_bar(10, 5, 5);
  screen.show_bar();
  // Covers columns 8 to 27 of rows 4 to 6, with the whole bar inside.
  SavedArea saved = screen.save_area(8, 4, 20, 3);
  EXPECT_FALSE(screen.bar().shown) << "saving forgets the bar";
  EXPECT_EQ(attr(10, 5), 0x30) << "forgetting leaves the cells as they are";

  // Were the bar still shown, columns 10 to 14 of row 5 would be stored as 0x71.
  screen.fill_area(8, 4, 20, 3, 0x17);
  screen.write_chars(9, 5, "menu box", 0x17);
  screen.restore_area(saved, 8, 4, 20, 3);
  EXPECT_EQ(row_text(5, 10, 14), "under the menu");
  EXPECT_EQ(attr(10, 5), 0x30);
  EXPECT_EQ(attr(15, 5), 0x03);
  EXPECT_TRUE(screen.bar().shown);
  // Hiding works only if the restored flag and the restored cells agree; a mismatch would leave
  // 0x30 here.
  screen.hide_bar();
  EXPECT_EQ(attr(10, 5), 0x03);
  EXPECT_EQ(attr(14, 5), 0x03);
}

TEST_F(ScreenTest, MoveRowsCopiesOverlappingRowsInEitherDirection) {
  struct Case {
    int src, count, dst;
  };
  // Down by one and up by one overlap their source, so a wrong copy order would repeat one row;
  // the last case has no overlap.
  for (Case c : {Case{5, 6, 6}, Case{5, 6, 4}, Case{2, 3, 10}}) {
    SCOPED_TRACE(testing::Message() << c.src << " x" << c.count << " -> " << c.dst);
    // Each row gets its own letter, A to Y, so a cell tells which row it came from.
    for (int r = 0; r < kScreenRows; ++r)
      screen.write_chars(0, r, std::string(80, static_cast<char>('A' + r)), 0x03);
    screen.move_rows(10, c.src, 20, c.count, c.dst);
    for (int r = 0; r < kScreenRows; ++r) {
      char want = static_cast<char>('A' + r);
      // For 5 x6 -> 6, row 8 must hold row 7's letter, H.
      if (r >= c.dst && r < c.dst + c.count) want = static_cast<char>('A' + c.src + (r - c.dst));
      EXPECT_EQ(row_text(r, 10, 20), std::string(20, want)) << "row " << r;
      // Columns outside 10 to 29 must keep their own row's letter.
      EXPECT_EQ(row_text(r, 0, 10), std::string(10, static_cast<char>('A' + r))) << "row " << r;
      EXPECT_EQ(row_text(r, 30, 50), std::string(50, static_cast<char>('A' + r))) << "row " << r;
    }
  }
}

TEST_F(ScreenTest, MoveRowsHidesTheBarFirst) {
  screen.fill_area(0, 5, 80, 1, 0x03);
  screen.set_bar(0, 5, 10);
  screen.show_bar();
  screen.move_rows(0, 5, 80, 1, 6);
  EXPECT_FALSE(screen.bar().shown);
  EXPECT_EQ(attr(0, 6), 0x03) << "the moved row does not carry the bar";
}

TEST_F(ScreenTest, WritePositionAndFields) {
  screen.clear();
  EXPECT_EQ(screen.write_col(), 0);
  EXPECT_FALSE(screen.cursor_shown());

  screen.set_write_pos(3, 2);
  screen.put_char(-1, -1, 'a', 0x07);
  // The row 0 is ignored because the column is negative: b lands at column 4 of row 2.
  screen.put_char(-1, 0, 'b', 0x07);
  screen.write_chars(-1, -1, "cd", 0x07);
  EXPECT_EQ(row_text(2, 3, 4), "abcd");
  EXPECT_EQ(screen.write_col(), 7);
  screen.show_cursor();
  EXPECT_EQ(screen.image().cursor_col, 7);
  EXPECT_EQ(screen.image().cursor_row, 2);

  TextBuffer text(20, "0123456789");
  // Characters 2 to 7 fill columns 5 to 10, and offset 3 puts the write position at 5 + 3 = 8.
  screen.write_field(5, 7, 6, text, 2, 3, 0x03);
  EXPECT_EQ(row_text(7, 5, 7), "234567 ");
  EXPECT_EQ(screen.write_col(), 8);
  screen.write_field(5, 8, 6, text, 7, 7, 0x03);  // offset beyond the width: no move
  EXPECT_EQ(row_text(8, 5, 6), "789   ");
  EXPECT_EQ(attr(10, 8), 0x03);
  // The field's end, 5 + 6, counting the three padding blanks.
  EXPECT_EQ(screen.write_col(), 11) << "write position after the written text";

  TextBuffer status(80, "(1a) Name: speed");
  // The heading with its blank is 11 characters long, so the second attribute starts at the s of
  // speed.
  screen.write_split_field(0, 20, status, 0x02, 11, 0x03);
  EXPECT_EQ(row_text(0, 0, 20), "(1a) Name: speed    ");
  EXPECT_EQ(attr(10, 0), 0x02);
  EXPECT_EQ(attr(11, 0), 0x03);
  EXPECT_EQ(attr(19, 0), 0x03);

  // Nothing is written outside the screen.
  screen.write_chars(78, 24, "xyz", 0x07);
  // The z would fall on column 80 and is dropped.
  EXPECT_EQ(row_text(24, 78, 2), "xy");
  // Passes all four edges; there is no check after it, only the clipping being exercised.
  screen.fill_area(-2, -2, 100, 30, 0x07);
}

}  // namespace
}  // namespace calvox
