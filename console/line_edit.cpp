#include "console/line_edit.h"

#include "console/keys.h"

namespace calvox {

LineEdit::LineEdit(TextBuffer& text, int width, bool edit_mode)
    : text_(text), width_(width < 1 ? 1 : width), edit_(edit_mode),
      cursor_(static_cast<int>(text.pos())) {}

void LineEdit::keep_cursor_visible() {
  int d = cursor_ - first_;
  if (d >= 0 && d <= width_ - 1) return;
  if (d == -1) {
    --first_;
  } else if (d == width_) {
    ++first_;
  } else {
    int want = cursor_ < width_ / 2 ? 0 : cursor_ - width_ / 2;
    int most = static_cast<int>(text_.capacity()) - width_ + 1;
    first_ = want < most ? want : most;
    // A buffer narrower than the window never scrolls.
    if (first_ < 0) first_ = 0;
  }
}

LineEdit::Outcome LineEdit::key(int code, bool& beep) {
  beep = false;
  const int length = static_cast<int>(text_.length());
  if (code < 256) {
    if (!is_line_break(code) &&
        text_.insert_char(static_cast<std::size_t>(cursor_), static_cast<std::uint8_t>(code)))
      ++cursor_;
    else
      beep = true;
    return Outcome::kContinue;
  }
  switch (code) {
    case kEnter: return Outcome::kAccept;
    case kCancel: beep = true; return Outcome::kCancel;
    case kEdit: return Outcome::kEditKey;
    case kBackspace:
      if (cursor_ > 0) {
        text_.delete_before(static_cast<std::size_t>(cursor_));
        --cursor_;
        if (first_ > 0) --first_;
      }
      return Outcome::kContinue;
    case kDelete:
      if (cursor_ < length) text_.delete_before(static_cast<std::size_t>(cursor_) + 1);
      return Outcome::kContinue;
    case kLeft: case kRight: case kUp: case kHome: case kPgUp:
    case kDown: case kEnd: case kPgDn: case kTab: case kBackTab:
      break;
    default:
      beep = true;
      return Outcome::kContinue;
  }
  // Cursor keys: they end a fresh entry and move inside an edited one.
  if (!edit_) return Outcome::kAcceptPending;
  switch (code) {
    case kLeft:
      if (cursor_ > 0) --cursor_; else beep = true;
      break;
    case kRight:
      if (cursor_ < length) ++cursor_; else beep = true;
      break;
    case kUp: case kHome: case kPgUp:
      cursor_ = 0;
      first_ = 0;
      break;
    case kDown: case kEnd: case kPgDn:
      cursor_ = length;
      first_ = length - width_ + 1;
      if (first_ < 0) first_ = 0;
      break;
    case kTab: {
      int to = (cursor_ & ~7) + 8;
      cursor_ = to < length ? to : length;
      break;
    }
    case kBackTab:
      if (cursor_ > 0) cursor_ = (cursor_ - 1) & ~7;
      break;
  }
  return Outcome::kContinue;
}

}  // namespace calvox
