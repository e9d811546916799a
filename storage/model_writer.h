#pragma once
// Writing storage files: the signature, then every section the content
// holds (storage/model_format.h), each row field by field as its column
// tables keep it, then, for a model, the window lines.
//
// How others use it
// -----------------
// - One ModelWriter per set of sheets; StorageCommands writes saves and the
//   recovery file through it.
// - write(what, file): to a file open for writing, stopping at the first
//   line that could not be written.
// - model_text(): the signature and the sections of a model save, as the
//   text a save writes (window lines apart): what "unsaved changes" compare.

#include <string>
#include <string_view>

#include "console/file_services.h"
#include "console/text_buffer.h"
#include "sheets/worksheet.h"
#include "storage/model_format.h"

namespace calvox {

// The model holds no row on any of its sheets: nothing to save or lose.
bool model_is_empty(SheetSet& sheets);

class ModelWriter {
 public:
  explicit ModelWriter(Worksheet& worksheet) : worksheet_(worksheet) {}
  ModelWriter(const ModelWriter&) = delete;
  ModelWriter& operator=(const ModelWriter&) = delete;

  // True when every line was written.
  bool write(SaveContent what, File& file);
  std::string model_text();

 private:
  // Writes one line to the file, or to the text while model_text() runs.
  bool line(std::string_view text);
  bool write_content(const ContentFormat& format);
  bool write_field(char letter, std::string_view text);
  // The "=" line with the sheet's letter, then every row holding an object
  // with the fields its column tables keep, in file order.
  bool write_section(SheetInstance& sheet, SavedRows rows);
  bool write_windows();
  bool write_window_line(WindowCode code, Window* top);

  Worksheet& worksheet_;
  File* file_ = nullptr;
  std::string* text_ = nullptr;
  TextBuffer out_{kLineCapacity};
  TextBuffer field_text_{kFieldCapacity};
};

}  // namespace calvox
