/*
 * Turns a worksheet into the lines of a storage file. write() and model_text() each set a
 * destination, run write_content() and clear the destination again; output leaves through line(),
 * and a false from it ends the whole run. Sections come first, window lines last. The methods
 * share two scratch buffers: out_ takes a row or window line, field_text_ the text of one field.
 */
#include "storage/model_writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "eval/number_text.h"
#include "sheets/window.h"

namespace calvox {

bool model_is_empty(SheetSet& sheets) {
  for (SectionSheet section : content_format(SaveContent::kModel).sections)
    if (last_row((sheets.*section)()) >= 0) return false;
  return true;
}

bool ModelWriter::line(std::string_view text) {
  // The text destination wins over the file and reports no failure; it adds the CR LF itself.
  if (text_) {
    text_->append(text).append("\r\n");
    return true;
  }
  return file_->write_line(text);
}

bool ModelWriter::write(SaveContent what, File& file) {
  file_ = &file;
  const bool written = write_content(content_format(what));
  file_ = nullptr;
  return written;
}

std::string ModelWriter::model_text() {
  ContentFormat format = content_format(SaveContent::kModel);
  format.windows = WindowLines::kNone;
  std::string text;
  text_ = &text;
  write_content(format);
  text_ = nullptr;
  return text;
}

bool ModelWriter::write_content(const ContentFormat& format) {
  if (!line(kSignature)) return false;
  for (SectionSheet section : format.sections)
    if (!write_section((worksheet_.sheets.*section)(), format.rows)) return false;
  return format.windows == WindowLines::kNone || write_windows();
}

bool ModelWriter::write_field(char letter, std::string_view text) {
  const char marker[2] = {static_cast<char>(LineMark::kField), letter};
  return line(std::string_view(marker, 2)) && line(text);
}

bool ModelWriter::write_section(SheetInstance& sheet, SavedRows rows) {
  const char header[2] = {static_cast<char>(LineMark::kSection), sheet.letter};
  if (!line(std::string_view(header, 2))) return false;
  const std::vector<const ColumnDef*> fields = file_fields(*sheet.descriptor);
  // A key is set only for keyed content. A row whose key gives no text is then skipped whole,
  // before its row line goes out; with a null key that test does not apply.
  const ColumnDef* key = rows == SavedRows::kKeyed ? key_field(*sheet.descriptor) : nullptr;
  for (int i = 0, last = last_row(sheet); i <= last; ++i) {
    RowObject row = get_row(sheet, i);
    if (!row) continue;
    if (key && key->saves()) {
      field_text_.empty();
      if (!key->save(row, field_text_) || field_text_.length() == 0) continue;
    }
    out_.empty();
    out_.append_char(static_cast<std::uint8_t>(LineMark::kRow));
    // Numbers count from 1 and keep the gaps: index 3 gives 4 even when index 2 holds no row
    // object.
    append_integer_text(i + 1, out_);
    if (!line(out_.view())) return false;
    for (const ColumnDef* f : fields) {
      field_text_.empty();
      // A save() that returns false leaves the field out; one that returns true with empty text
      // still gives a marker line and an empty line.
      if (f->saves() && f->save(row, field_text_) &&
          !write_field(f->file.letter, field_text_.view()))
        return false;
    }
  }
  return true;
}

bool ModelWriter::write_windows() {
  Windows& windows = worksheet_.windows;
  Window* current = windows.current();
  if (!current) return true;
  const WindowCode code =
      current->top_row == kUpperWindow.top_row ? WindowCode::kTop : WindowCode::kBottom;
  if (!write_window_line(code, current)) return false;
  return !windows.other() || write_window_line(WindowCode::kOther, windows.other());
}

bool ModelWriter::write_window_line(WindowCode code, Window* top) {
  // top must not be null, or stack.front() below has no element; write_windows() checks this.
  // Reversing puts the window at the end of the next chain first, and its sheet letter opens the
  // line.
  std::vector<Window*> stack;
  for (Window* w = top; w; w = w->next.get()) stack.push_back(w);
  std::reverse(stack.begin(), stack.end());
  // No sheet, or a sheet without a letter, means no line is written, which still counts as
  // success.
  if (!stack.front()->sheet || stack.front()->sheet->letter == 0) return true;
  out_.empty();
  out_.append_char(static_cast<std::uint8_t>(LineMark::kWindow));
  out_.append_char(static_cast<std::uint8_t>(code));
  out_.append_char(static_cast<std::uint8_t>(stack.front()->sheet->letter));
  out_.append_char(kFigureSeparator);
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const Window& w = *stack[i];
    if (i > 0) out_.append_char(kStackedWindow);
    out_.append_char(
        static_cast<std::uint8_t>(w.in_form() ? WindowView::kForm : WindowView::kTable));
    for (const WindowFigure& figure : kWindowFigures) {
      out_.append_char(kFigureSeparator);
      append_integer_text(w.*figure.member, out_);
    }
  }
  return line(out_.view());
}

}  // namespace calvox
