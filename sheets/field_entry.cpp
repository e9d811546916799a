#include "sheets/field_entry.h"

namespace calvox {

namespace {
constexpr int kMsgInvalidName = 59;
constexpr int kMsgCannotEvaluate = 68;
constexpr int kStatusValueWidth = 73;
}  // namespace

bool passes_name_check(const TextBuffer& text) {
  if (text.length() == 0 || name_class(text.at(0)) == 1) return false;
  for (std::size_t i = 0; i < text.length(); ++i)
    if (name_class(text.at(i)) == 2) return false;
  return true;
}

FieldEntry::FieldEntry(Windows& windows, LineEditor& editor, MessageLine& message,
                       Keyboard& keyboard, Memory* memory)
    : windows_(windows), editor_(editor), message_(message), keyboard_(keyboard),
      memory_(memory) {}

TextRef FieldEntry::pre_parse(int kind, TextBuffer& text) {
  auto blank = [&] {
    blank_field = true;
    if (clear_name) clear_name();
  };
  switch (kind) {
    case kKindInputValue:
    case kKindNumeric:
      text.trim_leading();
      if (text.length() > 0 && text.at(0) == '"') return message_ref(kMsgCannotEvaluate);
      text.cut_at_quote();
      text.set_pos(0);
      text.trim_trailing();
      if (text.length() == 0) {
        blank();
        break;
      }
      if (evaluate) {
        TextRef err = evaluate(text, kind);
        if (err) return err;  // the editor reopens where the evaluation stopped
      }
      break;
    case kKindVariableName:
    case kKindUnitName:
      text.set_pos(0);
      text.trim_trailing();
      text.trim_leading();
      if (text.length() == 0) {
        blank();
        break;
      }
      if (kind == kKindVariableName && !passes_name_check(text))
        return message_ref(kMsgInvalidName);
      if (make_name && !make_name(text)) {
        final_error = true;
        return message_ref(kMsgOutOfMemory);
      }
      break;
    case kKindReadOnly:
      final_error = true;
      return message_ref(kMsgFieldReserved);
    case kKindComment:
      preparsed_text.reset();
      if (text.length() > 0) {
        preparsed_text = text.copy_text(memory_);
        if (!preparsed_text) {
          final_error = true;
          return message_ref(kMsgOutOfMemory);
        }
      }
      break;
    default:
      break;
  }
  text.set_pos(0);
  return TextRef();
}

TextRef FieldEntry::commit(TextBuffer& text) {
  final_error = row_replaced = row_cleared = false;
  blank_field = false;
  Window& w = *windows_.current();
  const ColumnDef* field = w.current_field();
  if (!field) {
    final_error = true;
    return message_ref(kMsgFieldReserved);
  }
  if (TextRef err = pre_parse(field->kind, text)) return err;
  if (w.sheet->object_deleted()) {
    final_error = true;
    return message_ref(kMsgSubsheetDeleted);
  }
  if (!field->parse) {
    final_error = true;
    return message_ref(kMsgFieldReserved);
  }
  SheetInstance& sheet = *w.sheet;
  SheetDescriptor& d = *sheet.descriptor;
  const int at = w.cursor_row;
  RowObject row = w.current_row_object();
  bool made = false;
  if (!row) {
    // Sheets whose rows are not made by typing take no entries in empty rows.
    if (w.in_form() || !d.create_row) {
      final_error = true;
      return message_ref(kMsgFieldReserved);
    }
    row = d.create_row();
    if (row && !set_row(sheet, row, at)) {
      if (d.destroy_row) d.destroy_row(row);
      row = nullptr;
    }
    if (!row) {
      final_error = true;
      return message_ref(kMsgOutOfMemory);
    }
    made = true;
  }
  text.set_pos(0);
  if (!blank_field) blank_field = text.is_blank();
  // Whatever the parse procedure announces is drawn once, with the row.
  windows_.begin_changes();
  const int n = field->parse(text, row);
  if (n != 0) {
    if (made) {
      if (get_row(sheet, at) == row) set_row(sheet, nullptr, at);
      if (d.destroy_row) d.destroy_row(row);
    }
    windows_.end_changes();
    return message_ref(n);
  }
  if (row_replaced) windows_.reattach(row);
  if (!w.in_form() && row_replaced && (made || row_cleared) && d.destroy_row) d.destroy_row(row);
  RowObject now = w.current_row_object();
  if (!now) {
    // The row was emptied: redraw it wherever the sheet is shown.
    for (Window* v : {windows_.current(), windows_.other()})
      if (v && v->sheet == &sheet) windows_.mark_row(*v, at);
  }
  windows_.mark_object_changed(row_notice(sheet, now), sheet);
  windows_.end_changes();
  return TextRef();
}

void FieldEntry::replace_row_at_cursor(RowObject object) {
  row_replaced = true;
  Window& w = *windows_.current();
  set_row(*w.sheet, object, w.cursor_row);
}

void FieldEntry::delete_row_at_cursor() {
  row_cleared = true;
  replace_row_at_cursor(nullptr);
}

void FieldEntry::display_current_field(TextBuffer& out, int width, bool exact) {
  Window* w = windows_.current();
  if (!w || !w->sheet) return;
  const ColumnDef* f = w->current_field();
  RowObject row = w->current_row_object();
  if (f && f->display && row) f->display(row, out, width, exact);
}

void FieldEntry::position_text(TextBuffer& out) {
  Window* w = windows_.current();
  out.append_char('(');
  if (w && w->sheet) {
    if (!w->in_form()) out.append_int(static_cast<std::int16_t>(w->cursor_row + 1));
    if (const ColumnDef* f = w->current_field()) out.append_char(static_cast<std::uint8_t>(f->letter));
  }
  out.append_char(')');
}

std::size_t FieldEntry::compose_status(TextBuffer& out) {
  Window* w = windows_.current();
  if (!w || !w->sheet) return 0;
  position_text(out);
  out.append_char(' ');
  const SheetDescriptor& d = w->descriptor();
  if (d.heading) {
    if (w->in_form()) {
      d.heading(1, w->cursor_row, out);
    } else {
      d.heading(0, w->cursor_column, out);
      out.append_char(':');
    }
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
    message_.show_error_message(kMsgSubsheetDeleted);
    return;
  }
  const ColumnDef* f = w.current_field();
  if (!f || !f->parse) {
    message_.show_error_message(kMsgFieldReserved);
    return;
  }
  if (!w.in_form() && !w.current_row_object() && !w.descriptor().create_row) {
    // An empty row of a sheet whose rows are not made by typing.
    windows_.screen().error_beep();
    keyboard_.consume();
    return;
  }
  const int col = w.field_start();
  const int row = w.top_row + w.cursor_line();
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
    buf.set_pos(0);
    TextRef err = commit(buf);
    if (!err) break;
    error_shown = true;
    if (final_error || width == 1) {
      windows_.draw_current_row();
      if (redraw_status) redraw_status();
      message_.show_error(err);
      break;
    }
    windows_.screen().error_beep();
    if (err.is_message()) message_.set_shown_message(err.number());
    // The key that ended the entry (a cursor key too) is dropped.
    keyboard_.consume();
    show = err;
  }
  if (error_shown) windows_.draw_current_row();
}

}  // namespace calvox
