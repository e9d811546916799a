#pragma once
// What the console's parts ask of the program around them: the other parts
// of the screen redrawn or composed.
//
// The message line asks its program for the status line and the cursor; the
// line editor, the menus, the status line and the field editor ask the
// worksheet for the rows, the status line's left part and the screen behind
// a closed menu. Each part holds a pointer to its host; none set: nothing is
// redrawn (and the status line's left part stays blank).

#include <cstddef>

#include "console/text_buffer.h"

namespace calvox {

class MessageLineHost {
 public:
  // Redraws the status line ("Out of memory" is shown after it).
  virtual void redraw_status() = 0;
  // Places the sheet cursor on the current field (after an error is shown).
  virtual void place_cursor() = 0;

 protected:
  ~MessageLineHost() = default;
};

class EditingHost {
 public:
  // Redraws the row being edited (the field editor's text on it is gone).
  virtual void redraw_current_row() = 0;
  // Redraws the status line.
  virtual void redraw_status() = 0;
  // Composes the status line's left part into the (emptied) buffer and
  // returns the split position: the text before it is drawn in the heading
  // attribute, the rest in the data attribute.
  virtual std::size_t compose_status(TextBuffer& out) = 0;
  // A menu box was taken off the screen: what it covered is drawn again.
  virtual void menu_closed() = 0;

 protected:
  ~EditingHost() = default;
};

}  // namespace calvox
