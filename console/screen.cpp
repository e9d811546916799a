/*
 * Edits the in-memory cell image. Text and fills go through store(), which clips to the screen and
 * swaps the attribute's nibbles under the shown bar, so a highlighted run stays highlighted while
 * it is overwritten. Moving, saving and restoring areas copy raw cells instead, and therefore
 * settle the bar state themselves. The text calls leave the shared write position behind their
 * output, where show_cursor() can later put the cursor.
 */
#include "console/screen.h"

#include <algorithm>

namespace calvox {

void Screen::store(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!on_screen(col, row)) return;
  // With the bar shown, 0x02 is stored as 0x20, and hide_bar() later swaps it back to 0x02.
  image_.cells[row][col] = Cell{ch, on_bar(col, row) ? swap_nibbles(attr) : attr};
}

void Screen::clear() {
  // Dropped without swapping, as the refill replaces the cells; a flag left set would make the
  // next hide_bar() swap plain cells.
  bar_.shown = false;
  for (auto& row : image_.cells) row.fill(Cell{' ', kPlainAttr});
  write_col_ = write_row_ = 0;
  hide_cursor();
}

void Screen::fill_area(int col, int row, int width, int height, std::uint8_t attr) {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c) store(c, r, ' ', attr);
}

void Screen::put_char(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  // One negative coordinate replaces both, so (-1, 0) ignores the 0.
  if (col < 0 || row < 0) {
    col = write_col_;
    row = write_row_;
  }
  store(col, row, ch, attr);
  // Moves on even if the cell was clipped, and does not wrap: after column 79 comes 80.
  write_col_ = col + 1;
  write_row_ = row;
}

void Screen::write_chars(int col, int row, const std::uint8_t* chars, int count,
                         std::uint8_t attr) {
  if (col < 0 || row < 0) {
    col = write_col_;
    row = write_row_;
  }
  for (int i = 0; i < count; ++i) store(col + i, row, chars[i], attr);
  write_col_ = col + std::max(count, 0);
  write_row_ = row;
}

void Screen::move_rows(int col, int src_row, int width, int count, int dst_row) {
  // The copy takes attributes as stored, so a shown bar would leave swapped cells in the
  // destination row that hide_bar() never visits.
  hide_bar();
  int c0 = std::max(col, 0);
  int c1 = std::min(col + width, kScreenCols);
  if (c0 >= c1 || count <= 0) return;
  auto copy_row = [&](int k) {
    int from = src_row + k, to = dst_row + k;
    if (from < 0 || from >= kScreenRows || to < 0 || to >= kScreenRows) return;
    std::copy(image_.cells[from].begin() + c0, image_.cells[from].begin() + c1,
              image_.cells[to].begin() + c0);
  };
  // Copy away from the overlap: downwards from the last row, upwards from the first.
  if (dst_row > src_row)
    for (int k = count - 1; k >= 0; --k) copy_row(k);
  else
    for (int k = 0; k < count; ++k) copy_row(k);
}

SavedArea Screen::save_area(int col, int row, int width, int height) {
  SavedArea saved;
  saved.bar = bar_;
  saved.cells.reserve(static_cast<std::size_t>(std::max(width, 0) * std::max(height, 0)));
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c)
      saved.cells.push_back(on_screen(c, r) ? image_.cells[r][c] : Cell{});
  // No swap back: the cells were saved highlighted, and later drawing over them must not be
  // swapped.
  bar_.shown = false;
  return saved;
}

void Screen::restore_area(const SavedArea& saved, int col, int row, int width, int height) {
  std::size_t i = 0;
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c, ++i) {
      if (i >= saved.cells.size()) break;
      if (on_screen(c, r)) image_.cells[r][c] = saved.cells[i];
    }
  // The restored cells already carry the swapped attributes that this state describes.
  bar_ = saved.bar;
}

void Screen::swap_bar_cells() {
  if (bar_.row < 0 || bar_.row >= kScreenRows) return;
  for (int c = std::max(bar_.first, 0); c <= std::min(bar_.last, kScreenCols - 1); ++c) {
    Cell& cell = image_.cells[bar_.row][c];
    cell.attr = swap_nibbles(cell.attr);
  }
}

void Screen::set_bar(int col, int row, int width) {
  // Must come before the new coordinates, which swap_bar_cells() would otherwise use to look for
  // the old bar.
  hide_bar();
  bar_.row = row;
  bar_.first = col;
  // Inclusive: column 5 and width 10 end at 14; width 0 gives an empty run.
  bar_.last = col + width - 1;
}

void Screen::show_bar() {
  // Swapping is its own inverse, so a second swap would remove the highlight.
  if (bar_.shown) return;
  swap_bar_cells();
  bar_.shown = true;
}

void Screen::hide_bar() {
  if (!bar_.shown) return;
  swap_bar_cells();
  bar_.shown = false;
}

void Screen::write_field(int col, int row, int width, const TextBuffer& text, int first,
                         int cursor_offset, std::uint8_t attr) {
  int len = static_cast<int>(text.length());
  // Ten characters, first 7 and width 6 give n = 3, followed by three blanks.
  int n = first < len ? std::min(width, len - std::max(first, 0)) : 0;
  if (n > 0) write_chars(col, row, text.data() + std::max(first, 0), n, attr);
  for (int c = std::max(n, 0); c < width; ++c) store(col + c, row, ' ', attr);
  set_write_pos(col + std::max(width, 0), row);
  // An offset equal to the width is allowed and lands just past the field; -1 keeps the position
  // set above.
  if (cursor_offset >= 0 && cursor_offset <= width) set_write_pos(col + cursor_offset, row);
}

void Screen::write_split_field(int row, int width, const TextBuffer& text, std::uint8_t attr_a,
                               int split, std::uint8_t attr_b) {
  if (split <= 0) {
    write_field(0, row, width, text, 0, -1, attr_a);
    return;
  }
  write_field(0, row, std::min(split, width), text, 0, -1, attr_a);
  // The field starts at column 0, so split serves as both column and text index.
  if (width > split) write_field(split, row, width - split, text, split, -1, attr_b);
}

void Screen::write_buffer(int col, int row, const TextBuffer& text, std::uint8_t attr) {
  write_chars(col, row, text.data(), static_cast<int>(text.length()), attr);
}

}  // namespace calvox
