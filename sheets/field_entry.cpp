/*
 * Carries typed text from the line editor through the pre-parse and the store into a row, and
 * turns each failure into an Outcome that decides whether editing goes on. edit_current_field runs
 * that loop for the cursor's field. It hands the text to commit, which finds the place and passes
 * it to commit_at. The status line functions read the same current window and append to the
 * caller's buffer without emptying it.
 */
#include "sheets/field_entry.h"

#include "console/messages.h"

namespace calvox {

namespace {
// Used twice in compose_status: as the width asked for a value and as the final length of the
// whole left part, heading included.
constexpr int kStatusValueWidth = 73;
}  // namespace

FieldEntry::FieldEntry(Windows& windows, LineEditor& editor, MessageLine& message,
                       Keyboard& keyboard, Memory* memory)
    : windows_(windows), editor_(editor), message_(message), keyboard_(keyboard), memory_(memory) {}

// Needs a current window with a sheet: neither is checked here, unlike in the display functions
// below.
Outcome FieldEntry::commit(TextBuffer& text) {
  Window& w = *windows_.current();
  const ColumnDef* field = w.current_field();
  if (!field) return Outcome::message(Msg::kFieldReserved, true);
  return commit_at(FieldPlace{*w.sheet, w.cursor_row, w.in_form()}, *field, text);
}

Outcome FieldEntry::commit_at(const FieldPlace& place, const ColumnDef& field, TextBuffer& text) {
  FieldInput entry(text);
  // The text is checked before a row is made, so a malformed entry in an empty row leaves nothing
  // to undo.
  if (Outcome err = pre_parse(field.kind, entry); !err.ok()) return err;
  // The true marks the outcome as final: edit_current_field then ends with the error instead of
  // reopening the editor, since no other text could succeed.
  if (place.sheet.object_deleted()) return Outcome::message(Msg::kSubsheetDeleted, true);
  if (!field.parses()) return Outcome::message(Msg::kFieldReserved, true);
  NewRow made;
  if (!place.object()) {
    // Sheets whose rows are not made by typing take no entries in empty rows.
    if (place.form) return Outcome::message(Msg::kFieldReserved, true);
    switch (made.make(place.sheet, place.row)) {
      case NewRow::kMade: break;
      case NewRow::kNoRows: return Outcome::message(Msg::kFieldReserved, true);
      case NewRow::kOutOfMemory: return Outcome::message(Msg::kOutOfMemory, true);
    }
  }
  const FieldResult result = store_entry(place, field, FieldUse::kEntry, entry, made, &windows_);
  if (result.ok()) return {};
  return result.outcome;
}

void FieldEntry::display_current_field(TextBuffer& out, int width, bool exact) {
  Window* w = windows_.current();
  if (!w || !w->sheet) return;
  const ColumnDef* f = w->current_field();
  RowObject row = w->current_row_object();
  if (f && f->shows() && row) f->display(row, out, width, exact);
}

void FieldEntry::position_text(TextBuffer& out) {
  Window* w = windows_.current();
  out.append_char('(');
  if (w && w->sheet) {
    if (!w->in_form()) out.append_int(static_cast<std::int16_t>(w->cursor_row + 1));
    if (const ColumnDef* f = w->current_field())
      out.append_char(static_cast<std::uint8_t>(f->letter));
  }
  out.append_char(')');
}

// The split is a position in `out`, so it counts whatever the buffer held before. For "(3i) Input:
// 12.5" it is 12, the index of the 1.
std::size_t FieldEntry::compose_status(TextBuffer& out) {
  Window* w = windows_.current();
  if (!w || !w->sheet) return 0;
  position_text(out);
  out.append_char(' ');
  const SheetDescriptor& d = w->descriptor();
  if (w->in_form()) {
    // Form headings bring their own colon; table headings get one below.
    d.append_heading(true, w->cursor_row, out);
  } else {
    d.append_heading(false, w->cursor_column, out);
    out.append_char(':');
  }
  out.append_char(' ');
  const std::size_t split = out.length();
  const ColumnDef* f = w->current_field();
  if (f && is_value_kind(f->kind))
    display_current_field(out, kStatusValueWidth, true);
  else
    display_current_field(out, kFullWidth, false);
  out.set_length(kStatusValueWidth, ' ');
  return split;
}

void FieldEntry::edit_current_field(bool edit_mode, TextRef error, TextBuffer* buffer) {
  Window& w = *windows_.current();
  if (w.sheet->object_deleted()) {
    message_.show_error_message(Msg::kSubsheetDeleted);
    return;
  }
  const ColumnDef* f = w.current_field();
  if (!f || !f->parses()) {
    message_.show_error_message(Msg::kFieldReserved);
    return;
  }
  // A form is exempt here because its cursor row picks a label, not a row of the sheet.
  if (!w.in_form() && !w.current_row_object() && !w.descriptor().makes_rows()) {
    // An empty row of a sheet whose rows are not made by typing.
    windows_.screen().error_beep();
    keyboard_.consume();
    return;
  }
  const int col = w.field_start();
  const int row = w.top_row + w.cursor_line();
  // A width of 1 also changes what follows: the field's text is not loaded, and an error ends
  // editing.
  const int width = is_one_char_kind(f->kind) ? 1 : w.field_width();
  TextBuffer& buf = buffer ? *buffer : edit_buffer_;
  // A caller that gives a buffer gives the text to edit with it.
  if (edit_mode && width > 1 && !buffer) {
    buf.empty();
    display_current_field(buf, kFullWidth, true);
  }
  TextRef show = error;
  bool error_shown = !error.is_null();
  for (;;) {
    if (!editor_.edit(show, edit_mode, buf, col, row, width)) break;
    edit_mode = true;
    // Parsing starts at the front. An evaluation that fails may leave the position where it
    // stopped, and the next edit opens there.
    buf.set_pos(0);
    const Outcome err = commit(buf);
    if (err.ok()) break;
    error_shown = true;
    if (err.final || width == 1) {
      // The row and status line are put right first, because the error then stays up until a key
      // is pressed.
      windows_.draw_current_row();
      if (host) host->redraw_status();
      message_.show_error(err.text);
      break;
    }
    windows_.screen().error_beep();
    if (err.text.is_message()) message_.set_shown_message(err.text.number());
    // The key that ended the entry (a cursor key too) is dropped.
    keyboard_.consume();
    show = err.text;
  }
  // After an error the row may still show rejected text, even when the editor was then cancelled.
  // An entry accepted at the first try is drawn by its change notification.
  if (error_shown) windows_.draw_current_row();
}

}  // namespace calvox
