#include "console/menu_state.h"

#include "console/keys.h"
#include "console/menu_table.h"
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
constexpr std::size_t kTitleCapacity = 75;
}  // namespace

MenuState::MenuState(int menu, bool question, std::string title,
                     std::vector<std::string_view> items)
    : menu_(menu), question_(question), title_(std::move(title)), items_(std::move(items)) {
  if (title_.size() > kTitleCapacity) title_.resize(kTitleCapacity);
  for (auto it : items_)
    if (static_cast<int>(it.size()) > widest_) widest_ = static_cast<int>(it.size());
  int inner = widest_ + 5;
  int t = static_cast<int>(title_.size());
  width_ = (inner > t ? inner : t) + 5;
}

static std::vector<std::string_view> table_items(int menu, int count) {
  std::vector<std::string_view> items;
  for (int i = 1; i <= count; ++i) {
    int index = menu + i;
    items.push_back(index < kMenuTableSize ? kMenuTable[index] : std::string_view());
  }
  return items;
}

MenuState::MenuState(int menu)
    : MenuState(menu, false,
                std::string(menu >= 0 && menu < kMenuTableSize ? kMenuTable[menu] : ""),
                table_items(menu, menu_item_count(menu))) {}

MenuState MenuState::question(std::string_view title) {
  return MenuState(kYesNoMenu, true, std::string(title),
                   table_items(kYesNoMenu, menu_item_count(kYesNoMenu)));
}

char MenuState::letter(int i) const {
  std::string_view t = item(i);
  if (t.empty()) return ' ';
  return static_cast<char>(to_upper(static_cast<std::uint8_t>(t[0])));
}

std::string MenuState::line(int i) const {
  const int w = width_, inner = widest_ + 5;
  std::string s;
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
    bool known = c != ' ' && ((menu_ == kCommandMenu && !question_ && c == 'V') || [&] {
                   for (int i = 1; i <= item_count(); ++i)
                     if (letter(i) == c) return true;
                   return false;
                 }());
    if (known) {
      r.done = true;
      r.choice = c;
    } else {
      r.beep = true;
    }
    return r;
  }
  switch (code) {
    case kCancel: r.done = true; r.choice = '*'; return r;
    case kEnter: r.done = true; r.choice = letter(selected_); return r;
    case kEscape: r.done = true; r.choice = 0; return r;
    case kDown: step(1); break;
    case kUp:
      step(-1);
      if (item(selected_).empty()) step(-1);
      break;
    case kHome: case kPgUp: selected_ = 1; break;
    case kEnd: case kPgDn: selected_ = item_count(); break;
    default: r.beep = true; return r;
  }
  if (item(selected_).empty()) step(1);
  r.moved = true;
  return r;
}

}  // namespace calvox
