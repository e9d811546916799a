#pragma once
// Typing into sheet fields: the field editor on the current field and the
// field commit that turns the typed text into a change of a row object.
//
// The commit pre-parses the text by the column kind, makes the row object
// when the row was empty, calls the column's parse procedure and sends the
// change notification. Its flags and pre-parse results are read by the parse
// procedures while it runs.

#include <functional>
#include <memory>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_line.h"
#include "console/messages.h"
#include "console/text_buffer.h"
#include "sheets/windows.h"

namespace calvox {

// The message refusing an entry into a field that only shows results.
inline constexpr int kMsgFieldReserved = 58;

// A name of letters, digits and "#$%_@" that does not start with a digit.
bool passes_name_check(const TextBuffer& text);

class FieldEntry {
 public:
  static constexpr std::size_t kEditBufferCapacity = 200;
  // Display width asked for when a field's whole text is wanted.
  static constexpr int kFullWidth = 255;

  FieldEntry(Windows& windows, LineEditor& editor, MessageLine& message, Keyboard& keyboard,
             Memory* memory = nullptr);
  FieldEntry(const FieldEntry&) = delete;
  FieldEntry& operator=(const FieldEntry&) = delete;

  // Edits the current field: fresh (the typed character is the pending key)
  // or on the field's content. `error` is shown after "(Edit) " on row 1;
  // `buffer` null means the shared edit buffer, filled with the field's
  // text in edit mode; a given buffer is edited with the text it holds.
  void edit_current_field(bool edit_mode, TextRef error = {}, TextBuffer* buffer = nullptr);

  // Stores the text in the current field: null on success, else the error.
  TextRef commit(TextBuffer& text);
  TextRef pre_parse(int kind, TextBuffer& text);

  // For parse procedures: put another object into the row under the cursor,
  // or empty that row. The commit releases the object it passed.
  void replace_row_at_cursor(RowObject object);
  void delete_row_at_cursor();

  // Appends the current field's text (exact: the exact number format).
  void display_current_field(TextBuffer& out, int width, bool exact);
  // The left part of the status line: position, heading, field content.
  // Returns the split between the heading and the content.
  std::size_t compose_status(TextBuffer& out);
  // "(", the 1-based row (table mode only), the field letter, ")".
  void position_text(TextBuffer& out);

  TextBuffer& edit_buffer() { return edit_buffer_; }

  // ---- Results of the last commit, read by the parse procedures ----
  bool blank_field = false;
  bool final_error = false;
  bool row_replaced = false;
  bool row_cleared = false;
  // Kind 10: an exactly sized copy of the text (null for an empty entry).
  std::unique_ptr<TextBuffer> preparsed_text;

  // ---- What the pre-parse needs from the model ----
  // Kinds 5 and 6: evaluates the text (from its scan position) into the
  // shared value cell; kind 6 must give a plain number. Null on success.
  // Unset: the text is taken as it is.
  std::function<TextRef(TextBuffer& text, int kind)> evaluate;
  // Kinds 7 and 9: makes the pre-parsed name from the text; false when
  // memory runs out. clear_name forgets it (blank entries).
  std::function<bool(const TextBuffer& text)> make_name;
  std::function<void()> clear_name;
  // Redraws the status line before an error that ends editing.
  std::function<void()> redraw_status;

 private:
  Windows& windows_;
  LineEditor& editor_;
  MessageLine& message_;
  Keyboard& keyboard_;
  Memory* memory_;
  TextBuffer edit_buffer_{kEditBufferCapacity};
};

}  // namespace calvox
