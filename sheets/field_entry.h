#pragma once
// Typing into sheet fields: the field editor on the current field, and the
// field commit (sheets/field_commit.h) at the current window's cursor.
//
// The commit pre-parses the text by the column kind against the model (set
// with set_model), makes the row object when the row was empty, hands the
// entry to the column's parse procedure and sends the change notification.

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_line.h"
#include "console/messages.h"
#include "console/screen_parts.h"
#include "console/text_buffer.h"
#include "sheets/field_commit.h"
#include "sheets/windows.h"

namespace calvox {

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

  // Stores the text in the current field; a null error on success.
  Outcome commit(TextBuffer& text);
  // The same for `field` at `place`, wherever the cursor is (no window
  // needed; the windows show the change).
  Outcome commit_at(const FieldPlace& place, const ColumnDef& field, TextBuffer& text);
  // The commit's pre-parse, against the model.
  Outcome pre_parse(int kind, FieldInput& entry) {
    return calvox::pre_parse(kind, entry, model_, memory_);
  }

  // The model values and names are made by (null: texts are taken as they
  // are); set by whoever makes the model sheets, and taken back before they go.
  void set_model(EntryModel* model) { model_ = model; }

  // Appends the current field's text (exact: the exact number format).
  void display_current_field(TextBuffer& out, int width, bool exact);
  // The left part of the status line: position, heading, field content.
  // Returns the split between the heading and the content.
  std::size_t compose_status(TextBuffer& out);
  // "(", the 1-based row (table mode only), the field letter, ")".
  void position_text(TextBuffer& out);

  TextBuffer& edit_buffer() { return edit_buffer_; }

  // Redraws the status line before an error that ends editing.
  EditingHost* host = nullptr;

 private:
  Windows& windows_;
  LineEditor& editor_;
  MessageLine& message_;
  Keyboard& keyboard_;
  Memory* memory_;
  EntryModel* model_ = nullptr;
  TextBuffer edit_buffer_{kEditBufferCapacity};
};

}  // namespace calvox
