#pragma once
// Reading storage files (storage/model_format.h) into the sheets.
//
// Loading replays the file through the same entry procedures typing uses
// (storage/sheet_loader.h), with the load flag set, so rules are compiled
// again and variables are re-created from their names. A file loaded into
// sheets that already have rows is merged into them: a row that starts
// with its sheet's key field (FileRole::kKey, a variable's name) goes to
// the row that shows the object it names, the others after the last row.
//
// Files are written in code page 437, the sheets' own characters. A file
// that is well-formed UTF-8 with characters beyond ASCII (written by
// another editor) is read as UTF-8: a character the code page holds becomes
// that character, any other "?". Other files are read as code page 437.
//
// A load that stops part-way names its line on the message line (when
// there is room) and in the diagnostics.
//
// How others use it
// -----------------
// - One ModelReader per set of model sheets; StorageCommands loads through
//   it. load(file, name, diagnostics) reads the storage file open on `file`
//   (it stays open), showing "Loading " and `name` with each section's
//   title. Failures have been shown, except file errors, which closing the
//   file reports. What the load dropped and where it stopped go to
//   `diagnostics` when it is given (storage/load_diagnostics.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "console/file_services.h"
#include "console/text_buffer.h"
#include "sheets/model_sheets.h"
#include "sheets/worksheet.h"
#include "storage/load_diagnostics.h"
#include "storage/model_format.h"
#include "storage/sheet_loader.h"

namespace calvox {

class ModelReader {
 public:
  // A UTF-8 line is read with room for every character in four bytes.
  static constexpr std::size_t kRawLineCapacity = 4 * kLineCapacity;
  // How much of a file is looked at to tell UTF-8 from code page 437.
  static constexpr std::size_t kEncodingScanLimit = std::size_t{8} << 20;

  ModelReader(Worksheet& worksheet, ModelSheets& model, bool& solve_needed);
  ModelReader(const ModelReader&) = delete;
  ModelReader& operator=(const ModelReader&) = delete;

  enum class LoadResult {
    kLoaded,
    kStopped,    // the load stopped part-way (the sheets keep what it read)
    kNotLoaded,  // the first line could not be read or is no signature
  };
  LoadResult load(File& file, std::string_view name, LoadDiagnostics* diagnostics = nullptr);

 private:
  // Why a load failed.
  enum class Failure { kNone, kIncomplete, kOutOfMemory, kReadError, kBreak };

  // Reads the next line into line_: false at the end of the file or on a
  // failure (recorded in failure_).
  bool next_line();
  // Records the first failure and its line (0: the line last read).
  void fail(Failure why, int line = 0);
  // Whether the open file is UTF-8 with characters beyond ASCII; the file
  // is read through and back to where it was.
  bool file_is_utf8();
  // Shows the error the load stopped with, and notes it with its line.
  void show_stop(int shown_message, std::string_view text);
  // Notes a field the loader let pass without applying it.
  void note_dropped(char letter, const TextBuffer& text);
  // A rule text that loaded but does not compile (it stays on its row, as typed).
  void note_unparsed(const std::string& typed);
  bool load_section(SheetInstance& sheet);
  bool load_row(SheetInstance& sheet, int number, LoadPlacement placement);
  // Reads fields until a line that starts a row, a section or the window
  // lines, or the end of the file.
  bool load_fields();
  // The loader's field, failing the load when it is refused.
  bool apply_field(char letter, TextBuffer& text);
  void load_window_lines();
  bool apply_window_line();
  // The Window command with a sheet letter, keeping the scroll state the
  // earlier window lines gave the first window's stack.
  Outcome open_second_window(char letter);
  // Applies the window state at line_'s scan position to the current window.
  bool apply_window_state();
  void report_load_failure();

  bool line_starts_item() const;

  Worksheet& worksheet_;
  ModelSheets& model_;
  bool& solve_needed_;
  SheetLoader loader_;
  TextBuffer line_{kLineCapacity};
  TextBuffer raw_{kRawLineCapacity};

  // State of one load.
  File* file_ = nullptr;
  LoadDiagnostics* diagnostics_ = nullptr;
  bool have_line_ = false;  // line_ holds a line not yet acted on
  bool at_end_ = false;
  Failure failure_ = Failure::kNone;
  SheetInstance* section_ = nullptr;  // the sheet whose section is being read
  int row_number_ = 0;                // 1-based, of the row being read
  int line_number_ = 0;               // of the line last read
  int failure_line_ = 0;
  int read_error_ = kFileNoError;  // the file error a kReadError failure shows
  bool utf8_ = false;              // the file is read as UTF-8
  std::string progress_;           // the "Loading " line
};

}  // namespace calvox
