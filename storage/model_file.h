#pragma once
// Model files, variable files and unit files: saving the sheets' rows field
// by field as text lines, and loading them back.
//
// A storage file starts with the signature "QV!2" ("QV!1" is read too),
// then holds sections ("=v", "=u", "=r") of rows ("#" and the 1-based row
// number) with fields (":" and the field letter, then the text on the next
// line), and, in a model file, window lines ("%" and a window code). Lines
// end in CR LF.
//
// Loading replays the file through the same entry procedures typing uses
// (storage/sheet_loader.h), with the load flag set, so rules are compiled
// again and variables are re-created from their names. A file loaded into
// sheets that already have rows is merged into them.
//
// Files are written in code page 437, the sheets' own characters. A file
// that is well-formed UTF-8 with characters beyond ASCII (written by
// another editor) is read as UTF-8: a character the code page holds becomes
// that character, any other "?". Other files are read as code page 437.
//
// A load that stops part-way names its line on the message line (when
// there is room) and in the diagnostics, and the file's name is not kept
// as the name the next save offers: saving the part that loaded over the
// whole file would lose the rest.
//
// How others use it
// -----------------
// - One ModelFile per program instance, made after the FileDialog and the
//   model sheets.
// - load_command(): F3 and "/" S L. save_command(): F4 and "/" S S (model),
//   "/" S V (variables), "/" S U (units). load_startup(name): the model
//   named on the command line, without asking (true when it loaded).
//   merge_startup(name): the same for a unit file named on the command line;
//   the name offered by the next load or save stays the model's.
// - diagnostics: when set, every load adds what it dropped and where it
//   stopped (storage/load_diagnostics.h).
// - load_open_file() and write_file() work on the dialog's storage file
//   once it is open (tests use them directly); write_model_to() writes the
//   model to another file (the recovery file, storage/recovery.h).
// - has_unsaved_changes(): whether the model differs from the file it was
//   last saved to or loaded from. The text a model save wrote, or the sheets
//   as a load into an empty model left them, is kept and compared with the
//   model as it would be saved now (window lines apart), so no kind of
//   change can escape it: typing, block commands, Reset, a solve's results,
//   a load merged into a model. An empty model has nothing to lose.

#include <optional>
#include <string>
#include <string_view>

#include "console/file_services.h"
#include "console/text_buffer.h"
#include "sheets/model_sheets.h"
#include "sheets/worksheet.h"
#include "storage/file_dialog.h"
#include "storage/load_diagnostics.h"
#include "storage/sheet_loader.h"

namespace calvox {

enum class SaveContent { kModel, kVariables, kUnits };

class ModelFile {
 public:
  // Lines are read into a buffer of this capacity; a longer line is a read
  // error ("Line Too Long").
  static constexpr std::size_t kLineCapacity = 202;
  // Room for a saved field's text (texts come from lines of at most 202).
  static constexpr std::size_t kFieldCapacity = 400;
  // A UTF-8 line is read with room for every character in four bytes.
  static constexpr std::size_t kRawLineCapacity = 4 * kLineCapacity;
  // How much of a file is looked at to tell UTF-8 from code page 437.
  static constexpr std::size_t kEncodingScanLimit = std::size_t{8} << 20;

  ModelFile(FileDialog& dialog, Worksheet& worksheet, ModelSheets& model, bool& solve_needed);
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;

  void load_command();
  void save_command(SaveContent what);
  // With `add_extension` false the name is opened as it is; with `bytes`
  // those are loaded, under that name, instead of a file.
  bool load_startup(std::string_view name, bool add_extension = true,
                    const std::string* bytes = nullptr);
  bool merge_startup(std::string_view name);

  // Receives the notes of every load while set (null: none).
  LoadDiagnostics* diagnostics = nullptr;

  // Loads the storage file open on the dialog's file object (it stays open):
  // true when the load did not fail. Failures have been shown, except file
  // errors, which finish_file() reports.
  bool load_open_file();
  // Writes the signature and the content to the open file, stopping at the
  // first line that could not be written: true when every line was written.
  bool write_file(SaveContent what);
  // The same for the whole model, to `file` (open for writing) instead.
  bool write_model_to(File& file);

  // True when the model holds something that is not in the file it was last
  // saved to or loaded from (see above).
  bool has_unsaved_changes();
  // The file the model was last saved to or loaded into an empty model
  // from, as named then; empty when none.
  const std::string& model_name() const { return model_name_; }
  // Takes the model as it is now as the saved one (what start-up loaded
  // from the command line).
  void take_as_saved() { saved_text_ = model_text(); }

 private:
  // Why a load failed.
  enum class Failure { kNone, kIncomplete, kOutOfMemory, kReadError, kBreak };

  // ---- Writing ----
  // Writes one line to the output: the file (file_ unless redirected), or
  // text_ while the model's text is being made.
  bool write(std::string_view line);
  // The signature and the three sections as a model save writes them.
  std::string model_text();
  bool model_empty() const;
  bool write_field(char letter, std::string_view text);
  // The "=" line with the sheet's letter, then every row holding an object
  // with the fields its column tables keep, in file order.
  bool write_section(SheetInstance& sheet, bool named_only);
  bool write_windows();
  bool write_window_line(char code, Window* top);

  // ---- Reading ----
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
  bool load_section(SheetInstance& sheet);
  bool load_row(SheetInstance& sheet, int number, bool merging);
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

  FileDialog& dialog_;
  Worksheet& worksheet_;
  ModelSheets& model_;
  bool& solve_needed_;
  File& file_;
  File* output_ = &file_;
  std::string* text_ = nullptr;
  // What has_unsaved_changes() compares with (none: the empty model).
  std::optional<std::string> saved_text_;
  std::string model_name_;
  TextBuffer line_{kLineCapacity};
  TextBuffer out_{kLineCapacity};
  TextBuffer field_text_{kFieldCapacity};

  // State of one load.
  bool have_line_ = false;  // line_ holds a line not yet acted on
  bool at_end_ = false;
  Failure failure_ = Failure::kNone;
  SheetInstance* section_ = nullptr;  // the sheet whose section is being read
  int row_number_ = 0;                // 1-based, of the row being read
  int line_number_ = 0;               // of the line last read
  int failure_line_ = 0;
  int read_error_ = kFileNoError;  // the file error a kReadError failure shows
  bool utf8_ = false;              // the file is read as UTF-8
  TextBuffer raw_{kRawLineCapacity};
  SheetLoader loader_;
  std::string progress_;  // the "Loading " line
};

}  // namespace calvox
