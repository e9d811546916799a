#pragma once
// The editing rules of one line of text: where the cursor goes, what each key
// does to the text and how the visible part scrolls inside a field narrower
// than the text. No screen and no keyboard here; the line editor drives it.

#include "console/text_buffer.h"

namespace calvox {

// Line feed and carriage return: a line-oriented file cannot carry them, so
// no field may hold them and the editor refuses them.
constexpr bool is_line_break(int code) { return code == '\n' || code == '\r'; }

class LineEdit {
 public:
  enum class Outcome {
    kContinue,       // the key was handled (or refused with a beep); read the next one
    kAccept,         // Enter: accepted, key consumed
    kAcceptPending,  // a cursor key ended a fresh entry: accepted, key left pending
    kEditKey,        // the Edit key: switch to edit mode
    kCancel,         // Cancel
  };

  // Edits `text` in a window `width` columns wide. The cursor starts at the
  // buffer's scan position; in fresh mode the caller has emptied the text.
  LineEdit(TextBuffer& text, int width, bool edit_mode);

  // Applies one key (a character below kSpecial, or a special key code).
  // Sets `beep` when the key sounds the error tone.
  Outcome key(int code, bool& beep);

  // Moves the visible part so that the cursor lies inside the window.
  void keep_cursor_visible();

  int cursor() const { return cursor_; }
  int first_visible() const { return first_; }
  int cursor_offset() const { return cursor_ - first_; }
  bool edit_mode() const { return edit_; }

 private:
  TextBuffer& text_;
  int width_;
  bool edit_;
  int cursor_;
  int first_ = 0;
};

}  // namespace calvox
