#pragma once
// One pop-up menu: its items, its box and the selection rules.
//
// The box is drawn right-aligned to column 79 from row 1: a title box, and
// below its right end an item box with one line per item (a separator for an
// empty item). This file computes the box lines and applies keys to the
// selection; the menu prompt draws them and reads the keys.

#include <string>
#include <string_view>

#include "console/menu_table.h"

namespace calvox {

class MenuState {
 public:
  // A menu of the menu table.
  explicit MenuState(MenuId menu);
  // The yes/no question with the given title ("No" and "Yes").
  static MenuState question(std::string_view title);

  int menu() const { return menu_.number; }
  bool is_question() const { return menu_.id == MenuId::kQuestion; }
  int item_count() const { return menu_.line_count(); }
  std::string_view item(int i) const { return entry(i).text; }  // 1-based
  char letter(int i) const { return entry(i).letter(); }        // blank for a separator
  int widest() const { return widest_; }                        // a
  int box_width() const { return width_; }                      // w
  int selected() const { return selected_; }
  // Table index of the selected item, and the command context numbers of
  // the menu and of the selected item.
  int selected_table_index() const { return menu_.number + selected_; }
  int context() const { return menu_.context(); }
  int selected_context() const { return menu_.line_context(selected_); }
  // The item (its enumerator) that a choice letter names; -1 for none.
  int item_of(char letter) const;

  // Screen row and code page 437 bytes of line i of the box (0 = row 1),
  // right-aligned so that the last byte lands on column 79.
  int line_count() const { return item_count() + 4; }
  std::string line(int i) const;
  // Where the highlight bar of the selected item goes.
  int bar_row() const { return selected_ + 3; }
  int bar_column() const { return 77 - widest_; }
  int bar_width() const { return widest_; }

  struct Step {
    bool done = false;  // the loop ends with `choice`
    char choice = 0;    // letter, '*' for Cancel, 0 for Escape
    bool beep = false;
    bool moved = false;  // the selection was set: moved, or an item chosen by its letter
  };
  // Applies one key (a character, or a special key code).
  Step key(int code);

 private:
  MenuState(MenuId menu, std::string_view title);
  const MenuLine& entry(int i) const { return menu_.lines[static_cast<std::size_t>(i - 1)]; }
  void step(int direction);  // +1 down, -1 up, with wrapping and separator skip

  const Menu& menu_;
  std::string title_;
  int widest_ = 0;
  int width_ = 0;
  int selected_ = 1;
};

}  // namespace calvox
