/*
 * Turns key codes into cursor positions and scroll offsets for one window, without touching the
 * screen. move_cursor changes the cursor first and then lets keep_cursor_visible adjust first_row
 * or first_label. That function shifts by one line where it can and falls back on lay_out for
 * longer jumps. The CursorRedraw result is how the caller learns what has to be drawn. Apart from
 * the field and row lookups, which check for null, the window needs a sheet with a descriptor.
 */
#include "sheets/window.h"

#include "console/keys.h"

namespace calvox {

const ColumnDef* Window::current_field() const {
  if (!sheet || !sheet->descriptor) return nullptr;
  const auto& fields = descriptor().fields(in_form());
  // In form mode the cursor moves down the labels, so the row selects the field; in a table the
  // column does.
  int i = in_form() ? cursor_row : cursor_column;
  if (i < 0 || i >= static_cast<int>(fields.size())) return nullptr;
  return &fields[i];
}

RowObject Window::current_row_object() const {
  if (!sheet) return nullptr;
  if (in_form()) return sheet->owner;
  return get_row(*sheet, cursor_row);
}

int Window::field_start() const {
  if (in_form()) return kFormFieldColumn;
  if (cursor_column <= 0) return 0;
  // Only end columns are stored, so a field starts where the previous column ends. With ends 3 and
  // 13, column 1 starts at 3 and is 13 - 1 - 3 = 9 wide, the last position being the gap.
  return descriptor().columns[cursor_column - 1].end_column;
}

int Window::field_width() const {
  if (in_form()) return kFormFieldWidth;
  const ColumnDef* f = current_field();
  if (!f) return 0;
  return f->end_column - 1 - field_start();
}

int Window::last_possible_row() const {
  if (in_form()) return descriptor().label_count() - 1;
  return descriptor().max_rows - 1;
}

int Window::index_on_line(int line) const {
  return line >= first_data_line() ? first_shown() + line - first_data_line() : -1;
}

void lay_out(Window& w) {
  if (w.in_form()) {
    int first = 0;
    if (w.cursor_row >= w.rows_shown()) first = w.cursor_row - w.height / 2;
    if (first < 0) first = 0;
    w.first_label = static_cast<std::int16_t>(first);
    w.heading_line = static_cast<std::int16_t>(w.line_of(w.descriptor().label_count()));
  } else {
    w.heading_line = kHeadingLine;
    int first = 0;
    // A cursor beyond the first page is put near the middle: height 11 shows 9 rows, so row 23
    // gives first row 23 - 4 = 19.
    if (w.cursor_row >= w.rows_shown()) first = w.cursor_row - w.rows_shown() / 2;
    if (first < 0) first = 0;
    w.first_row = static_cast<std::int16_t>(first);
  }
}

static void shift_first(Window& w, int by) {
  if (w.in_form()) {
    w.first_label = static_cast<std::int16_t>(w.first_label + by);
    w.heading_line = static_cast<std::int16_t>(w.line_of(w.descriptor().label_count()));
  } else {
    w.first_row = static_cast<std::int16_t>(w.first_row + by);
  }
}

CursorRedraw keep_cursor_visible(Window& w) {
  int c = w.cursor_row;
  if (w.is_visible(c)) return CursorRedraw::kNone;
  // A cursor just one line outside needs only a one-line shift, which lets the caller move the
  // lines already on screen and draw one new one.
  if (c == w.first_shown() - 1) {
    shift_first(w, -1);
    return CursorRedraw::kScrollDown;
  }
  if (c == w.last_shown() + 1) {
    shift_first(w, 1);
    return CursorRedraw::kScrollUp;
  }
  lay_out(w);
  return CursorRedraw::kAll;
}

static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

CursorMove move_cursor(Window& w, int key) {
  CursorMove m;
  m.handled = true;
  const bool form = w.in_form();
  const int last_col = w.descriptor().column_count() - 1;
  const int last = w.last_possible_row();
  auto refuse = [&] {
    m.refused = true;
    return m;
  };
  switch (key) {
    case Key::kUp:
      // Each refusal returns before the cursor is changed, so a refused key leaves the window as
      // it was.
      if (w.cursor_row <= 0) return refuse();
      --w.cursor_row;
      break;
    case Key::kDown:
      if (w.cursor_row >= last) return refuse();
      ++w.cursor_row;
      break;
    case Key::kLeft:
      if (form || w.cursor_column <= 0) return refuse();
      --w.cursor_column;
      break;
    case Key::kRight:
      if (form || w.cursor_column >= last_col) return refuse();
      ++w.cursor_column;
      break;
    case Key::kBackTab:
      if (form || w.cursor_column <= 0) return refuse();
      w.cursor_column = 0;
      break;
    case Key::kTab:
      if (form || w.cursor_column >= last_col) return refuse();
      w.cursor_column = static_cast<std::int16_t>(last_col);
      break;
    case Key::kHome: w.cursor_row = 0; break;
    case Key::kEnd: {
      // In a table End goes to the last filled row, not the row limit; the negative index of an
      // empty sheet becomes row 0.
      int end = form ? last : last_row(*w.sheet);
      w.cursor_row = static_cast<std::int16_t>(end < 0 ? 0 : end);
      break;
    }
    case Key::kPgUp:
    case Key::kPgDn: {
      // A page is the lines a sheet of this kind shows, less two: a form-only
      // sheet (no columns) shows its labels from line 1, a table its rows from
      // line 2.
      const int first_line = w.descriptor().column_count() == 0 ? kFirstFormLine : kFirstTableLine;
      int page = w.height - first_line - 2;
      if (key == Key::kPgUp) page = -page;
      w.cursor_row = static_cast<std::int16_t>(clamp(w.cursor_row + page, 0, last));
      const int count = form ? w.descriptor().label_count() : last + 1;
      // Paging down stops where the last row sits on the bottom line: 32 rows with 20 shown give
      // 12. The limit is 0 when everything fits.
      int first_max = count - w.rows_shown();
      if (first_max < 0) first_max = 0;
      int first = w.first_shown() + page;
      if (page < 0) {
        if (first < 0) first = 0;
      } else {
        first = clamp(first, 0, first_max);
      }
      shift_first(w, first - w.first_shown());
      // The offset and the cursor are clamped separately, so the cursor may end up out of view;
      // this corrects it. Its result is not needed because a page redraws every line.
      keep_cursor_visible(w);
      m.redraw = CursorRedraw::kAll;
      return m;
    }
    default: m.handled = false; return m;
  }
  m.redraw = keep_cursor_visible(w);
  return m;
}

}  // namespace calvox
