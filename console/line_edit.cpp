/*
 * Applies one key at a time to a text buffer and tells the caller, through an outcome and a beep
 * flag, what to do next. The cursor is an offset into the text and the first visible offset marks
 * the window's left edge. Most keys move only the cursor, so the caller follows each key with
 * keep_cursor_visible before drawing.
 */
#include "console/line_edit.h"

#include "console/keys.h"

namespace calvox {

LineEdit::LineEdit(TextBuffer& text, int width, bool edit_mode)
    : text_(text),
      width_(width < 1 ? 1 : width),
      edit_(edit_mode),
      cursor_(static_cast<int>(text.pos())) {}

void LineEdit::keep_cursor_visible() {
  int d = cursor_ - first_;
  // Offsets 0 to width - 1 are in view. One step outside scrolls by one column; a longer jump
  // centres the cursor.
  if (d >= 0 && d <= width_ - 1) return;
  if (d == -1) {
    --first_;
  } else if (d == width_) {
    ++first_;
  } else {
    int want = cursor_ < width_ / 2 ? 0 : cursor_ - width_ / 2;
    // Leaves one column for the cursor after a full buffer: capacity 4 and width 2 give 3.
    int most = static_cast<int>(text_.capacity()) - width_ + 1;
    first_ = want < most ? want : most;
    // A buffer narrower than the window never scrolls.
    if (first_ < 0) first_ = 0;
  }
}

LineEdit::Outcome LineEdit::key(int code, bool& beep) {
  beep = false;
  const int length = static_cast<int>(text_.length());
  if (code < kSpecial) {
    if (!is_line_break(code) &&
        text_.insert_char(static_cast<std::size_t>(cursor_), static_cast<std::uint8_t>(code)))
      ++cursor_;
    else
      beep = true;
    return Outcome::kContinue;
  }
  switch (code) {
    case Key::kEnter: return Outcome::kAccept;
    case Key::kCancel: beep = true; return Outcome::kCancel;
    case Key::kEdit: return Outcome::kEditKey;
    case Key::kBackspace:
      if (cursor_ > 0) {
        text_.delete_before(static_cast<std::size_t>(cursor_));
        --cursor_;
        // Scrolling along with the cursor keeps it in the same screen column.
        if (first_ > 0) --first_;
      }
      return Outcome::kContinue;
    case Key::kDelete:
      // Deleting before cursor + 1 removes the character under the cursor.
      if (cursor_ < length) text_.delete_before(static_cast<std::size_t>(cursor_) + 1);
      return Outcome::kContinue;
    case Key::kLeft:
    case Key::kRight:
    case Key::kUp:
    case Key::kHome:
    case Key::kPgUp:
    case Key::kDown:
    case Key::kEnd:
    case Key::kPgDn:
    case Key::kTab:
    case Key::kBackTab: break;
    default: beep = true; return Outcome::kContinue;
  }
  // Cursor keys: they end a fresh entry and move inside an edited one.
  if (!edit_) return Outcome::kAcceptPending;
  switch (code) {
    case Key::kLeft:
      if (cursor_ > 0)
        --cursor_;
      else
        beep = true;
      break;
    case Key::kRight:
      if (cursor_ < length)
        ++cursor_;
      else
        beep = true;
      break;
    case Key::kUp:
    case Key::kHome:
    case Key::kPgUp:
      cursor_ = 0;
      first_ = 0;
      break;
    case Key::kDown:
    case Key::kEnd:
    case Key::kPgDn:
      cursor_ = length;
      // Puts the cursor in the last column: length 25 and width 10 give 16.
      first_ = length - width_ + 1;
      if (first_ < 0) first_ = 0;
      break;
    case Key::kTab: {
      // Next multiple of 8: 3 goes to 8, while 9 aims at 16 and stops at the text's end.
      int to = (cursor_ & ~7) + 8;
      cursor_ = to < length ? to : length;
      break;
    }
    case Key::kBackTab:
      // Subtracting 1 first makes 8 go to 0 rather than stay.
      if (cursor_ > 0) cursor_ = (cursor_ - 1) & ~7;
      break;
  }
  return Outcome::kContinue;
}

}  // namespace calvox
