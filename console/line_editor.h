#pragma once
// The line editor: every value the user types goes through it, in a sheet
// field or on the message line (file names, Examine).
//
// It edits a text buffer inside a window of given column, row and width and
// reads keys with the pending-key discipline: the character that starts a
// fresh entry is the pending key it reads first, and a cursor key that ends
// a fresh entry stays pending for the caller.

#include "console/keyboard.h"
#include "console/message_line.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_parts.h"
#include "console/text_buffer.h"

namespace calvox {

class LineEditor {
 public:
  LineEditor(Screen& screen, Keyboard& keyboard, MessageLine& message)
      : screen_(screen), keyboard_(keyboard), message_(message) {}
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Edits until accepted (true) or cancelled (false); the Edit key switches
  // to edit mode with the cursor at the end of the text. `show` is the error
  // or prompt shown on row 1; in fresh mode the text is emptied first. A
  // window one column wide takes a single keystroke.
  bool edit(TextRef show, bool edit_mode, TextBuffer& text, int col, int row, int width);
  // Asks for a line on row 1 after the prompt message. With `with_default`
  // the buffer's text is offered: Enter takes it, a character replaces it,
  // another special key edits it. True when accepted, false when cancelled.
  bool prompt(int message, TextBuffer& text, bool with_default);

  // The main loop's command-in-progress flag, which decides the help topic:
  // cleared while a sheet field wider than one character is edited (help is
  // about the field), set otherwise (help is about the command or prompt).
  bool* command_in_progress = nullptr;
  // Redraws the current sheet row after Cancel.
  EditingHost* host = nullptr;

 private:
  enum class Pass { kAccepted, kEditKey, kCancelled };
  bool edit_text(TextRef show, bool edit_mode, TextBuffer& text, int col, int row, int width,
                 bool help_on_field);
  // One editing pass of edit().
  Pass edit_line_once(TextRef show, bool edit_mode, TextBuffer& text, int col, int row, int width);
  void show_row1(TextRef show, bool edit_mode, int row);
  // Reads the key event (or looks at the pending one): true for a character
  // no field may hold (a line break).
  bool refused_key();

  Screen& screen_;
  Keyboard& keyboard_;
  MessageLine& message_;
};

}  // namespace calvox
