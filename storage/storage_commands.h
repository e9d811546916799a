#pragma once
// The storage commands: Load (F3, "/" S L) and the three saves (F4 and
// "/" S S for the model, "/" S V variables, "/" S U units), on the
// file-name dialog, the writer (storage/model_writer.h) and the reader
// (storage/model_reader.h); the start-up loads; and what the model has
// that its file has not.
//
// A load that stops part-way leaves no name for the next save to offer:
// saving the part that loaded over the whole file would lose the rest.
//
// How others use it
// -----------------
// - One StorageCommands per program instance, made after the FileDialog
//   and the model sheets.
// - load_command(), save_command(what). load_startup(name): the model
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
#include "sheets/model_sheets.h"
#include "sheets/worksheet.h"
#include "storage/file_dialog.h"
#include "storage/load_diagnostics.h"
#include "storage/model_format.h"
#include "storage/model_reader.h"
#include "storage/model_writer.h"

namespace calvox {

// How load_startup() takes the name it is given.
enum class StartupName {
  kAddExtension,  // the default extension is added when the name has none
  kAsGiven,       // the name is opened as it is
};

class StorageCommands {
 public:
  StorageCommands(FileDialog& dialog, Worksheet& worksheet, ModelSheets& model, bool& solve_needed);
  StorageCommands(const StorageCommands&) = delete;
  StorageCommands& operator=(const StorageCommands&) = delete;

  void load_command();
  void save_command(SaveContent what);
  // With `bytes` those are loaded, under that name, instead of a file.
  bool load_startup(std::string_view name, StartupName how = StartupName::kAddExtension,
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
  bool write_file(SaveContent what) { return writer_.write(what, file_); }
  // The same for the whole model, to `file` (open for writing) instead.
  bool write_model_to(File& file) { return writer_.write(SaveContent::kModel, file); }

  // True when the model holds something that is not in the file it was last
  // saved to or loaded from (see above).
  bool has_unsaved_changes();
  // The file the model was last saved to or loaded into an empty model
  // from, as named then; empty when none.
  const std::string& model_name() const { return model_name_; }
  // Takes the model as it is now as the saved one (what start-up loaded
  // from the command line).
  void take_as_saved() { saved_text_ = writer_.model_text(); }

 private:
  FileDialog& dialog_;
  Worksheet& worksheet_;
  File& file_;
  ModelWriter writer_;
  ModelReader reader_;
  // What has_unsaved_changes() compares with (none: the empty model).
  std::optional<std::string> saved_text_;
  std::string model_name_;
};

}  // namespace calvox
