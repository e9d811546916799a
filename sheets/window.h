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

// Screen geometries of the windows.
struct Geometry {
  int top_row;
  int height;
};
inline constexpr Geometry kSingleWindow{2, 22};
inline constexpr Geometry kUpperWindow{2, 11};
inline constexpr Geometry kLowerWindow{13, 11};
// The single window is the upper one grown: both remember the upper cursor.
static_assert(kSingleWindow.top_row == kUpperWindow.top_row);

// The lines of a window: the title on line 0; in table mode the heading on
// line 1 and the rows from line 2; in form mode the label fields from line 1.
inline constexpr int kTitleLine = 0;
inline constexpr int kHeadingLine = 1;
inline constexpr int kFirstTableLine = 2;
inline constexpr int kFirstFormLine = 1;
// What compose_window_line is asked for instead of a row or label index.
inline constexpr int kTitleIndex = -2;
inline constexpr int kHeadingIndex = -1;

// A window stack is owned from its top: each window owns the window it covers.
struct Window {
  std::unique_ptr<Window> next;  // the window this one covers
  std::int16_t top_row = kSingleWindow.top_row;
  std::int16_t height = kSingleWindow.height;
  std::int16_t cursor_row = 0;  // table row, or label field in form mode
  bool form = true;             // form mode (a subsheet's label fields), else table mode
  std::int16_t cursor_column = 0;
  std::int16_t first_label = 0;
  std::int16_t heading_line = 1;
  std::int16_t first_row = 0;
  SheetInstance* sheet = nullptr;  // the sheet shown
  // The subsheet instance this window was opened for, freed with it; a
  // temporary copy of the window shows it without owning it.
  std::unique_ptr<SheetInstance> subsheet;
  MemoryCharge charge;

  // Accounted size of a window record: ten 16-bit fields (the mode flag
  // counted as one).
  static constexpr std::size_t kBytes = 20;

  bool in_form() const { return form; }
  // Whether the window is the upper one (or the single one).
  bool is_upper() const { return top_row == kUpperWindow.top_row; }
  const SheetDescriptor& descriptor() const { return *sheet->descriptor; }
  // The column definition under the cursor (null when the sheet has none).
  const ColumnDef* current_field() const;
  // The current row object: the owner in form mode, else the row at the cursor.
  RowObject current_row_object() const;
  // Screen span of the current field.
  int field_start() const;
  int field_width() const;
  // The last row the cursor may reach: one below the sheet's row limit.
  int last_possible_row() const;
  // The window line of the first row (table) or label (form).
  int first_data_line() const { return in_form() ? kFirstFormLine : kFirstTableLine; }
  // First and last index (row or label) that the window can show.
  int first_shown() const { return in_form() ? first_label : first_row; }
  int last_shown() const { return first_shown() + rows_shown() - 1; }
  int rows_shown() const { return height - first_data_line(); }
  // Window line of a row (table) or label (form) index; may lie outside.
  int line_of(int index) const { return index - first_shown() + first_data_line(); }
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
