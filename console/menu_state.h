#pragma once
// One pop-up menu: its items, its box and the selection rules.
//
// The box is drawn right-aligned to column 79 from row 1: a title box, and
// below its right end an item box with one line per item (a separator for an
// empty item). This file computes the box lines and applies keys to the
// selection; the menu prompt draws them and reads the keys.

#include <string>
#include <string_view>
#include <vector>

namespace calvox {

class MenuState {
 public:
  // Menu m of the menu table.
  explicit MenuState(int menu);
  // The yes/no question with the given title ("No" and "Yes").
  static MenuState question(std::string_view title);

  int menu() const { return menu_; }
  bool is_question() const { return question_; }
  int item_count() const { return static_cast<int>(items_.size()); }
  std::string_view item(int i) const { return items_[i - 1]; }  // 1-based
  char letter(int i) const;                                      // blank for a separator
  int widest() const { return widest_; }                          // a
  int box_width() const { return width_; }                        // w
  int selected() const { return selected_; }
  // Table index of the selected item (for the command context number).
  int selected_table_index() const { return menu_ + selected_; }

  // Screen row and code page 437 bytes of line i of the box (0 = row 1),
  // right-aligned so that the last byte lands on column 79.
  int line_count() const { return item_count() + 4; }
  std::string line(int i) const;
  // Where the highlight bar of the selected item goes.
  int bar_row() const { return selected_ + 3; }
  int bar_column() const { return 77 - widest_; }
  int bar_width() const { return widest_; }

  struct Step {
    bool done = false;   // the loop ends with `choice`
    char choice = 0;     // letter, '*' for Cancel, 0 for Escape
    bool beep = false;
    bool moved = false;  // the selection changed
  };
  // Applies one key (a character, or 256 + special key number).
  Step key(int code);

 private:
  MenuState(int menu, bool question, std::string title, std::vector<std::string_view> items);
  void step(int direction);  // +1 down, -1 up, with wrapping and separator skip

  int menu_;
  bool question_;
  std::string title_;
  std::vector<std::string_view> items_;
  int widest_ = 0;
  int width_ = 0;
  int selected_ = 1;
};

}  // namespace calvox
