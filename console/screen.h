#pragma once
// The 80 x 25 screen of character-and-attribute cells.
//
// All drawing goes to the in-memory image; refresh() hands it to the back
// end, which writes what changed. Coordinates are column then row, 0-based.
// Cells outside the screen are never written.

#include <cstdint>
#include <vector>

#include "console/attributes.h"
#include "console/backend.h"
#include "console/text_buffer.h"

namespace calvox {

// The highlight bar: one run of cells on one row, shown by swapping the
// nibbles of their attributes.
struct Bar {
  int row = 0;
  int first = 0;
  int last = -1;
  bool shown = false;
  bool operator==(const Bar&) const = default;
};

// A saved screen area: the bar state followed by the cells row by row.
struct SavedArea {
  Bar bar;
  std::vector<Cell> cells;
};

class Screen {
 public:
  explicit Screen(Backend& backend) : backend_(backend) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The attribute set in force (colour or monochrome).
  Attributes attrs = Attributes::colour_set();

  void clear();
  void fill_area(int col, int row, int width, int height, std::uint8_t attr);
  // col or row negative: at the write position. The write position moves on.
  void put_char(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void write_chars(int col, int row, const std::uint8_t* chars, int count, std::uint8_t attr);
  void write_chars(int col, int row, std::string_view chars, std::uint8_t attr) {
    write_chars(col, row, reinterpret_cast<const std::uint8_t*>(chars.data()),
                static_cast<int>(chars.size()), attr);
  }
  void set_write_pos(int col, int row) {
    write_col_ = col;
    write_row_ = row;
  }
  int write_col() const { return write_col_; }
  int write_row() const { return write_row_; }
  void move_rows(int col, int src_row, int width, int count, int dst_row);
  SavedArea save_area(int col, int row, int width, int height);
  void restore_area(const SavedArea& saved, int col, int row, int width, int height);

  void set_bar(int col, int row, int width);
  void show_bar();
  void hide_bar();
  void forget_bar() { bar_.shown = false; }
  const Bar& bar() const { return bar_; }

  void hide_cursor() {
    image_.cursor_col = 0;
    image_.cursor_row = kCursorOffRow;
  }
  void show_cursor() {
    image_.cursor_col = write_col_;
    image_.cursor_row = write_row_;
  }
  bool cursor_shown() const { return image_.cursor_row < kScreenRows; }

  void write_field(int col, int row, int width, const TextBuffer& text, int first,
                   int cursor_offset, std::uint8_t attr);
  void write_split_field(int row, int width, const TextBuffer& text, std::uint8_t attr_a, int split,
                         std::uint8_t attr_b);
  void write_buffer(int col, int row, const TextBuffer& text, std::uint8_t attr);

  void beep(bool high) { backend_.beep(high); }
  void error_beep() { beep(true); }
  // Discards type-ahead, then sounds the error beep.
  void flush_and_beep() {
    backend_.flush_input();
    error_beep();
  }

  // Hands the image to the terminal.
  void refresh() { backend_.present(image_); }
  // Makes the next refresh rewrite every cell (after the terminal was damaged).
  void invalidate() { backend_.invalidate(); }

  const ScreenImage& image() const { return image_; }
  const Cell& cell(int col, int row) const { return image_.cells[row][col]; }
  Backend& backend() { return backend_; }

 private:
  bool on_screen(int col, int row) const {
    return col >= 0 && col < kScreenCols && row >= 0 && row < kScreenRows;
  }
  bool on_bar(int col, int row) const {
    return bar_.shown && row == bar_.row && col >= bar_.first && col <= bar_.last;
  }
  // Writes one cell under the bar rule.
  void store(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void swap_bar_cells();

  Backend& backend_;
  ScreenImage image_;
  Bar bar_;
  int write_col_ = 0;
  int write_row_ = 0;
};

inline std::uint8_t swap_nibbles(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 4) | (a >> 4));
}

}  // namespace calvox
