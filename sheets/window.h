#pragma once
// The window record and the cursor rules of a window.
//
// A window shows one sheet in table mode (title line, heading line, rows) or
// in form mode (title line, one labelled field per line: a subsheet). Its
// lines are numbered from 0. This file holds the record and everything that
// is pure arithmetic on it: the current field, lay out, cursor movement and
// the scrolling decision. Drawing lives with the window stacks.

#include <cstdint>
#include <memory>

#include "console/memory.h"
#include "sheets/sheet.h"

namespace calvox {

// Screen column where a subsheet's field starts, and its width.
inline constexpr int kFormFieldColumn = 29;
inline constexpr int kFormFieldWidth = 50;

// A window stack is owned from its top: each window owns the window it covers.
struct Window {
  std::unique_ptr<Window> next;  // the window this one covers
  std::int16_t top_row = 2;
  std::int16_t height = 22;
  std::int16_t cursor_row = 0;  // table row, or label field in form mode
  std::int16_t form = 1;
  std::int16_t cursor_column = 0;
  std::int16_t first_label = 0;
  std::int16_t heading_line = 1;
  std::int16_t first_row = 0;
  SheetInstance* sheet = nullptr;  // the sheet shown
  // The subsheet instance this window was opened for, freed with it; a
  // temporary copy of the window shows it without owning it.
  std::unique_ptr<SheetInstance> subsheet;
  MemoryCharge charge;

  // Accounted size of a window record: ten 16-bit fields.
  static constexpr std::size_t kBytes = 20;

  bool in_form() const { return form != 0; }
  const SheetDescriptor& descriptor() const { return *sheet->descriptor; }
  // The column definition under the cursor (null when the sheet has none).
  const ColumnDef* current_field() const;
  // The current row object: the owner in form mode, else the row at the cursor.
  RowObject current_row_object() const;
  // Screen span of the current field.
  int field_start() const;
  int field_width() const;
  // The last row the cursor may reach (23 on the rule sheet, 31 elsewhere).
  int last_possible_row() const;
  // First and last index (row or label) that the window can show.
  int first_shown() const { return in_form() ? first_label : first_row; }
  int last_shown() const { return first_shown() + rows_shown() - 1; }
  int rows_shown() const { return in_form() ? height - 1 : height - 2; }
  // Window line of a row (table) or label (form) index; may lie outside.
  int line_of(int index) const {
    return in_form() ? index - first_label + 1 : index - first_row + 2;
  }
  int cursor_line() const { return line_of(cursor_row); }
  // Row or label index shown on a window line; -1 for the title and heading.
  int index_on_line(int line) const;
  bool is_visible(int index) const { return index >= first_shown() && index <= last_shown(); }
};

// Places the first row (label) so that the cursor is shown.
void lay_out(Window& w);

// What the window must redraw after a cursor key.
enum class CursorRedraw {
  kNone,        // the cursor stayed in view
  kScrollDown,  // the rows moved down one line: draw the new top line
  kScrollUp,    // the rows moved up one line: draw the new bottom line
  kAll,         // laid out again or paged: draw every line
};

struct CursorMove {
  bool handled = false;  // it was a cursor key
  bool refused = false;  // at an edge: error tone, nothing changed
  CursorRedraw redraw = CursorRedraw::kNone;
};

// Applies key code `key` (Key::kUp, Key::kPgDn, ...) to the window.
CursorMove move_cursor(Window& w, int key);

// After the cursor row changed, decides and applies the scrolling.
CursorRedraw keep_cursor_visible(Window& w);

}  // namespace calvox
