#pragma once
// The grammar of storage files (models, variable files and unit files), in
// one place for the writer (storage/model_writer.h) and the reader
// (storage/model_reader.h).
//
//   file        = signature, { section }, { window line }
//   signature   = "QV!2" (written; "QV!1" read too; trailing blanks allowed)
//   section     = "=" sheet letter, { row }
//   row         = "#" 1-based row number, { field }
//   field       = ":" field letter, then the field's text on the next line
//   window line = "%" window code, sheet letter, ",", window state,
//                 { ">" window state }
//   window state = view letter, then "," and each window figure in decimal
//
// Every line ends in CR LF. The field letters, the order a row's fields are
// written in and what each field does on loading are the sheets' own: the
// file places of their column tables (sheets/column_table.h). The sections
// a file holds follow what is saved (kContents); the window codes, views and
// figures are the tables below.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/text_buffer.h"
#include "sheets/sheet_set.h"
#include "sheets/window.h"
#include "sheets/windows.h"

namespace calvox {

// The signature lines: the first is written, both are read.
inline constexpr std::string_view kSignature = "QV!2";
inline constexpr std::string_view kOldSignature = "QV!1";

// The text from its scan position is a storage file signature.
inline bool is_storage_signature(const TextBuffer& text) {
  return text.compare_text(kSignature) == 0 || text.compare_text(kOldSignature) == 0;
}

// Lines are read into a buffer of this capacity; a longer line is a read
// error ("Line Too Long").
inline constexpr std::size_t kLineCapacity = 202;
// Room for a saved field's text (texts come from lines of at most 202).
inline constexpr std::size_t kFieldCapacity = 400;

// The first character of a line tells its kind.
enum class LineMark : char {
  kSection = '=',  // then the sheet's letter
  kRow = '#',      // then the row number
  kField = ':',    // then the field letter; the text is the next line
  kWindow = '%',   // then a window code and the window's description
};

inline bool starts_with(const TextBuffer& line, LineMark mark) {
  return line.length() > 0 && line.at(0) == static_cast<std::uint8_t>(mark);
}

// The field that names a row's object (FileRole::kKey); null when the
// sheet's rows have none.
inline const ColumnDef* key_field(const SheetDescriptor& d) {
  for (const ColumnDef* f : file_fields(d))
    if (f->file.role == FileRole::kKey) return f;
  return nullptr;
}

// ---- Sections ----

// What a save writes.
enum class SaveContent { kModel, kVariables, kUnits };

// Which rows of a section are written.
enum class SavedRows : std::uint8_t {
  kAll,    // every row holding an object
  kKeyed,  // only rows whose key field is not empty: named variables (a variable file)
};

// Whether the window lines follow the sections.
enum class WindowLines : std::uint8_t { kNone, kWritten };

// One kind of file: its sections in file order, which rows they keep and
// whether the window arrangement is saved with them.
using SectionSheet = SheetInstance& (SheetSet::*)();
struct ContentFormat {
  SaveContent content;
  std::span<const SectionSheet> sections;
  SavedRows rows;
  WindowLines windows;
};

inline constexpr SectionSheet kModelSections[] = {&SheetSet::variable_sheet, &SheetSet::unit_sheet,
                                                  &SheetSet::rule_sheet};
inline constexpr SectionSheet kVariableSections[] = {&SheetSet::variable_sheet};
inline constexpr SectionSheet kUnitSections[] = {&SheetSet::unit_sheet};

// clang-format off
inline constexpr ContentFormat kContents[] = {
    {SaveContent::kModel,     kModelSections,    SavedRows::kAll,   WindowLines::kWritten},
    {SaveContent::kVariables, kVariableSections, SavedRows::kKeyed, WindowLines::kNone},
    {SaveContent::kUnits,     kUnitSections,     SavedRows::kAll,   WindowLines::kNone},
};
// clang-format on

constexpr const ContentFormat& content_format(SaveContent what) {
  for (const ContentFormat& f : kContents)
    if (f.content == what) return f;
  return kContents[0];
}
// The model's sheet that a section line or a window line names by its
// letter, in either case; null for any other letter.
inline SheetInstance* model_section(SheetSet& sheets, char letter) {
  const auto upper = [](char c) { return to_upper(static_cast<std::uint8_t>(c)); };
  for (SectionSheet section : content_format(SaveContent::kModel).sections) {
    SheetInstance& sheet = (sheets.*section)();
    if (upper(sheet.letter) == upper(letter)) return &sheet;
  }
  return nullptr;
}

static_assert(content_format(SaveContent::kModel).content == SaveContent::kModel &&
              content_format(SaveContent::kVariables).content == SaveContent::kVariables &&
              content_format(SaveContent::kUnits).content == SaveContent::kUnits);

// ---- Window lines ----

// Which window a window line describes. The current window's line comes
// first; the other window's only when two windows are shown.
enum class WindowCode : char {
  kTop = 'T',     // the current window, starting at the top (single or upper)
  kBottom = 'B',  // the current window, the lower one
  kOther = 'O',   // the other window
};

// How a window of the stack shows its sheet.
enum class WindowView : char {
  kForm = 't',
  kTable = 'f',
};

// Separators within a window line.
inline constexpr char kFigureSeparator = ',';
inline constexpr char kStackedWindow = '>';  // a subsheet window stacked on the one before

// One figure of a window state: the window member it keeps, and how a read
// value is bounded for the window it is applied to (whose view is set).
struct WindowFigure {
  std::int16_t Window::*member;
  int (*bound)(const Window& w, int value);
};

// The last row a window's cursor can take (at least 0).
inline int last_cursor_row(const Window& w) { return std::max(w.last_possible_row(), 0); }

// A window state's figures, in file order (after the view letter).
// clang-format off
inline constexpr WindowFigure kWindowFigures[] = {
    {&Window::cursor_row,    [](const Window& w, int v) { return std::clamp(v, 0, last_cursor_row(w)); }},
    {&Window::cursor_column, [](const Window& w, int v) {
       return std::clamp(v, 0, std::max(w.descriptor().column_count() - 1, 0)); }},
    {&Window::first_label,   [](const Window& w, int v) {
       return std::clamp(v, 0, w.descriptor().label_count()); }},
    {&Window::heading_line,  [](const Window&, int v) { return std::clamp(v, 1, kMaxWindowLines); }},
    {&Window::first_row,     [](const Window& w, int v) { return std::clamp(v, 0, last_cursor_row(w)); }},
};
// clang-format on

}  // namespace calvox
