#pragma once
// Pop-up menus and the yes/no question.
//
// A menu opens in the top right corner over the sheets; the user moves the
// highlight bar and confirms with Enter or types an item's letter. When the
// menu closes, the sheets are redrawn over the box (the host's menu_closed).

#include <optional>
#include <string_view>

#include "console/keyboard.h"
#include "console/menu_state.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "console/screen_parts.h"

namespace calvox {

class Menus {
 public:
  Menus(Screen& screen, Keyboard& keyboard, MessageLine& message)
      : screen_(screen), keyboard_(keyboard), message_(message) {}
  Menus(const Menus&) = delete;
  Menus& operator=(const Menus&) = delete;

  // Asks the menu whose items Item names: the chosen item, or none when the
  // menu was closed with Escape or (with the error tone) Cancel. The key that
  // chose is consumed.
  template <class Item>
  std::optional<Item> choose() {
    static_assert(menu_of(Item{}) != MenuId::kQuestion,
                  "a question is asked with confirm or question");
    int item = choose_item(menu_of(Item{}));
    if (item < 0) return std::nullopt;
    return static_cast<Item>(item);
  }
  // The yes/no question with message n as its title, starting on "No":
  // true only for "Yes". Cancel answers no with the error tone.
  bool confirm(int message);
  // The yes/no question with a composed title (the help context is left to
  // the caller): 'Y', 'N', 0 for Escape, or '*' for Cancel (with the error tone).
  char question(std::string_view title);

  // The command context number the help viewer shows help for while a
  // command runs: the menu's or the selected item's (see menu_table.h), or a
  // question's message number.
  int context = 0;

  // Redraws the current sheet row, places the sheet cursor and redraws
  // every window (removing the box).
  EditingHost* host = nullptr;

 private:
  char run(MenuState& menu);
  int choose_item(MenuId menu);  // the item's enumerator, -1 for none

  Screen& screen_;
  Keyboard& keyboard_;
  MessageLine& message_;
};

}  // namespace calvox
