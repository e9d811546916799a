/*
 * Composes each text in one shared buffer, then paints it as a full row and refreshes the screen.
 * Every write through write_row() ends a notice, so show_notice() raises the flag only after
 * show_info() has run.
 */
#include "console/message_line.h"

namespace calvox {

void MessageLine::write_row(std::uint8_t attr) {
  notice_ = false;  // whatever is written now replaces a notice
  if (buffer_.length() == 0) attr = kPlainAttr;
  screen_.write_field(0, kMessageRow, kScreenCols, buffer_, 0, -1, attr);
  // Progress texts must be seen while the work goes on.
  screen_.refresh();
}

void MessageLine::show_info(TextRef text) {
  buffer_.empty();
  append_text(buffer_, text);
  write_row(screen_.attrs.message);
}

void MessageLine::show_info_buffer(const TextBuffer& buf) {
  // The caller may pass buffer() itself, already composed in place; emptying it first would lose
  // the text.
  if (&buf != &buffer_) {
    buffer_.empty();
    buffer_.append_buffer(buf);
  }
  write_row(screen_.attrs.message);
}

void MessageLine::show_notice(TextRef text, int n) {
  show_info(text);
  set_shown_message(n);
  notice_ = true;
}

void MessageLine::clear() {
  if (notice_) {
    notice_ = false;
    return;
  }
  screen_.fill_area(0, kMessageRow, kScreenCols, 1, kPlainAttr);
}

int MessageLine::show_error(TextRef text) {
  // A literal leaves the number alone, so a caller can set a composed error's number beforehand.
  if (text.is_message()) set_shown_message(text.number());
  buffer_.empty();
  append_text(buffer_, text);
  write_row(screen_.attrs.error);
  if (!loading && host) host->place_cursor();
  screen_.error_beep();
  int kind = keyboard_.next_key();
  return kind;
}

int MessageLine::report_out_of_memory() {
  if (host) host->redraw_status();
  return show_error_message(Msg::kOutOfMemory);
}

}  // namespace calvox
