/*
 * Runs keyboard entry of one line of text, either in a sheet field or as the answer to a prompt on
 * the message row. prompt and edit both end in edit_text, which repeats edit_line_once until the
 * entry is accepted or cancelled. LineEdit decides what a key does to the text, while the code
 * here draws, beeps and consumes. Keys stay pending until consumed, so one step can look at a key
 * and leave it for the next.
 */
#include "console/line_editor.h"

#include "console/line_edit.h"

namespace calvox {

namespace {
constexpr std::string_view kEditPrefix = "(Edit) ";
}

// Only peeks: the key stays pending, so the caller must consume it or pass it on.
bool LineEditor::refused_key() {
  return keyboard_.read_key_event() == kCharacter && is_line_break(keyboard_.last_char());
}

void LineEditor::show_row1(TextRef show, bool edit_mode, int row) {
  TextBuffer& b = message_.buffer();
  b.empty();
  const bool on_sheet = row != kMessageRow;
  if (edit_mode && on_sheet) b.append(kEditPrefix);
  append_text(b, show);
  std::uint8_t attr =
      (edit_mode && on_sheet && !show.is_null()) ? screen_.attrs.error : screen_.attrs.message;
  // With nothing to show, row 1 is cleared in the plain attribute instead of leaving a coloured
  // bar.
  if (b.length() == 0) attr = kPlainAttr;
  screen_.write_field(0, kMessageRow, kScreenCols, b, 0, -1, attr);
}

// On kCancelled the old text is not put back: a fresh entry has already emptied it, unless its
// first key was refused.
LineEditor::Pass LineEditor::edit_line_once(TextRef show, bool edit_mode, TextBuffer& text, int col,
                                            int row, int width) {
  // A line break that would start a fresh entry is refused before the old
  // text is emptied, so the field is left as it was.
  if (!edit_mode && keyboard_.pending() && refused_key()) {
    screen_.error_beep();
    keyboard_.consume();
    return Pass::kCancelled;
  }
  show_row1(show, edit_mode, row);
  if (!edit_mode) text.empty();
  // A one-column field takes a single character without waiting for Enter. Any special key
  // cancels, but only Cancel and line breaks beep.
  if (width == 1) {
    int kind = keyboard_.read_key_event();
    if (kind == kSpecial || refused_key()) {
      if (kind == kCharacter || keyboard_.last_key() == Key::kCancel) screen_.error_beep();
      keyboard_.consume();
      return Pass::kCancelled;
    }
    text.set_char(keyboard_.last_char());
    keyboard_.consume();
    return Pass::kAccepted;
  }
  LineEdit e(text, width, edit_mode);
  for (;;) {
    e.keep_cursor_visible();
    screen_.write_field(col, row, width, text, e.first_visible(), e.cursor_offset(),
                        screen_.attrs.edit);
    screen_.show_cursor();
    keyboard_.read_key_event();
    bool beep = false;
    LineEdit::Outcome out = e.key(keyboard_.last_key(), beep);
    if (beep) screen_.error_beep();
    switch (out) {
      case LineEdit::Outcome::kContinue: keyboard_.consume(); break;
      case LineEdit::Outcome::kAccept: keyboard_.consume(); return Pass::kAccepted;
      // The cursor key is not consumed, so whoever reads next acts on it.
      case LineEdit::Outcome::kAcceptPending: return Pass::kAccepted;
      case LineEdit::Outcome::kEditKey: keyboard_.consume(); return Pass::kEditKey;
      case LineEdit::Outcome::kCancel:
        if (host) host->redraw_current_row();
        keyboard_.consume();
        return Pass::kCancelled;
    }
  }
}

bool LineEditor::edit(TextRef show, bool edit_mode, TextBuffer& text, int col, int row, int width) {
  return edit_text(show, edit_mode, text, col, row, width, width != 1);
}

bool LineEditor::edit_text(TextRef show, bool edit_mode, TextBuffer& text, int col, int row,
                           int width, bool help_on_field) {
  for (;;) {
    if (command_in_progress) *command_in_progress = !help_on_field;
    const Pass r = edit_line_once(show, edit_mode, text, col, row, width);
    screen_.hide_cursor();
    if (r == Pass::kAccepted) return true;
    if (r == Pass::kCancelled) return false;
    // LineEdit starts its cursor at the scan position, so after the Edit key "ABC" reopens with
    // the cursor at 3, behind the C.
    text.set_pos(text.length());
    edit_mode = true;
  }
}

bool LineEditor::prompt(int message, TextBuffer& text, bool with_default) {
  // Help while the answer is typed is about the prompt, not the field under the cursor.
  if (command_in_progress) *command_in_progress = true;
  TextBuffer& b = message_.buffer();
  set_to_message(b, message);
  const int prompt_length = static_cast<int>(b.length());
  // One blank separates prompt and answer: a 20-character prompt fills columns 0 to 19 and the
  // answer starts at 21.
  const int col = prompt_length + 1;
  const int width = kScreenCols - col;
  bool edit_mode = false;
  if (with_default) {
    b.append_char(' ');
    b.append_buffer(text);
    screen_.write_split_field(kMessageRow, kScreenCols, b, screen_.attrs.message, col,
                              screen_.attrs.edit);
    int kind;
    // Line breaks are dropped here because edit_line_once would take a pending one as a cancel.
    while ((kind = keyboard_.read_key_event()) == kCharacter && refused_key()) {
      keyboard_.consume();
      screen_.error_beep();
    }
    // Enter keeps the default unchanged. Another special key stays pending and is applied to the
    // default in edit mode, whereas a character starts a fresh entry that replaces it.
    if (kind == kSpecial) {
      int key = keyboard_.last_key();
      if (key == Key::kCancel) {
        keyboard_.consume();
        screen_.error_beep();
        return false;
      }
      if (key == Key::kEnter) {
        keyboard_.consume();
        return true;
      }
      edit_mode = true;
      text.set_pos(text.length());
    }
  }
  return edit_text(message_ref(message), edit_mode, text, col, kMessageRow, width, false);
}

}  // namespace calvox
