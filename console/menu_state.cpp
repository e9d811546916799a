/*
 * Computes what a menu box looks like and what a key does to it, without drawing or reading
 * anything itself. The constructor measures the items and the title once, and line() builds its
 * rows from those widths. key() changes the selection and reports through Step whether the menu
 * ends, beeps or has a selection set.
 */
#include "console/menu_state.h"

#include "console/keys.h"
#include "console/text_buffer.h"

namespace calvox {

namespace {
// Code page 437 box characters.
constexpr char kV = static_cast<char>(179), kH = static_cast<char>(196),
               kHH = static_cast<char>(205), kTopLeft = static_cast<char>(218),
               kTopRight = static_cast<char>(191), kBottomLeft = static_cast<char>(192),
               kBottomRight = static_cast<char>(217), kTeeRight = static_cast<char>(195),
               kTeeLeft = static_cast<char>(180), kSingleDoubleUp = static_cast<char>(212),
               kDoubleDown = static_cast<char>(209), kDoubleTeeLeft = static_cast<char>(181);
// With five columns of frame and padding, 75 makes the widest title box 80 columns, a full screen
// row.
constexpr std::size_t kTitleCapacity = 75;
}  // namespace

MenuState::MenuState(MenuId menu, std::string_view title)
    : menu_(calvox::menu(menu)), title_(title) {
  if (title_.size() > kTitleCapacity) title_.resize(kTitleCapacity);
  for (const MenuLine& l : menu_.lines)
    if (static_cast<int>(l.text.size()) > widest_) widest_ = static_cast<int>(l.text.size());
  // Five columns are two borders, one blank before the text and two after it. In the command menu
  // the items need 12 + 5 = 17, the title also has 17 characters, and the box becomes 17 + 5 = 22
  // wide.
  int inner = widest_ + 5;
  int t = static_cast<int>(title_.size());
  width_ = (inner > t ? inner : t) + 5;
}

MenuState::MenuState(MenuId menu) : MenuState(menu, calvox::menu(menu).title) {}

MenuState MenuState::question(std::string_view title) {
  return MenuState(MenuId::kQuestion, title);
}

int MenuState::item_of(char c) const {
  // A separator's letter is a blank, so a space would otherwise match one.
  if (c == ' ') return -1;
  for (const MenuLine& l : menu_.lines)
    if (l.letter() == c) return l.item;
  if (!menu_.hidden.separator() && menu_.hidden.letter() == c) return menu_.hidden.item;
  return -1;
}

std::string MenuState::line(int i) const {
  const int w = width_, inner = widest_ + 5;
  std::string s;
  // Pads to a total length rather than by a count, so the borders line up whatever the text before
  // them.
  auto fill = [&](char c, int upto) {
    while (static_cast<int>(s.size()) < upto) s += c;
  };
  if (i == 0) {
    s += kTopLeft;
    fill(kH, w - 1);
    s += kTopRight;
  } else if (i == 1) {
    s += kV;
    s += ' ';
    s += title_;
    fill(' ', w - 1);
    s += kV;
  } else if (i == 2) {
    s += kSingleDoubleUp;
    // The joint sits where the right-aligned item box begins: column 21 - 13 = 8 of the window
    // menu's line.
    fill(kHH, w - inner);
    s += kDoubleDown;
    fill(kHH, w - 1);
    s += kDoubleTeeLeft;
  } else if (i == line_count() - 1) {
    s += kBottomLeft;
    fill(kH, inner - 1);
    s += kBottomRight;
  } else {
    std::string_view t = item(i - 2);
    if (t.empty()) {
      s += kTeeRight;
      fill(kH, inner - 1);
      s += kTeeLeft;
    } else {
      s += kV;
      s += ' ';
      s += t;
      fill(' ', inner - 1);
      s += kV;
    }
  }
  return s;
}

void MenuState::step(int direction) {
  const int n = item_count();
  selected_ += direction;
  if (selected_ > n) selected_ = 1;
  if (selected_ < 1) selected_ = n;
}

MenuState::Step MenuState::key(int code) {
  Step r;
  if (code < kSpecial) {
    char c = static_cast<char>(to_upper(static_cast<std::uint8_t>(code)));
    if (item_of(c) >= 0) {
      r.done = true;
      r.choice = c;
      // In a menu the chosen line becomes the selection, as if the bar had
      // been moved there, so help during the command is about the item chosen.
      for (int i = 1; i <= item_count() && !is_question(); ++i) {
        if (letter(i) == c) {
          selected_ = i;
          r.moved = true;
          break;
        }
      }
    } else {
      r.beep = true;
    }
    return r;
  }
  switch (code) {
    case Key::kCancel:
      r.done = true;
      r.choice = '*';
      return r;
    case Key::kEnter:
      r.done = true;
      r.choice = letter(selected_);
      return r;
    case Key::kEscape:
      r.done = true;
      r.choice = 0;
      return r;
    case Key::kDown: step(1); break;
    case Key::kUp:
      step(-1);
      // Up has to skip a separator upwards. Left to the check after the switch, Up from "Storage"
      // would land on the separator and be sent straight back down.
      if (item(selected_).empty()) step(-1);
      break;
    case Key::kHome:
    case Key::kPgUp: selected_ = 1; break;
    case Key::kEnd:
    case Key::kPgDn: selected_ = item_count(); break;
    default: r.beep = true; return r;
  }
  if (item(selected_).empty()) step(1);
  r.moved = true;
  return r;
}

}  // namespace calvox
