#pragma once
// The file-name dialog of Load, the three saves and Delete file.
//
// The dialog asks for a file name on the message line with the last name as
// the default and adds the command's default extension. A name with
// wildcards, or one that names only a directory, opens the Disk Index: a
// full-screen sheet of the matching files (date, time, size) followed by the
// subdirectories, where the user numbers up to nine files with 1 to 9, steps
// into subdirectories with ">" and back with "<", and confirms with Enter.
// The chosen files are then handed out one at a time, lowest number first.
//
// How others use it
// -----------------
// - One FileDialog per program instance, made after the Worksheet; it lays
//   out the Disk Index descriptor from its column table and fills in its
//   procedures. It owns the storage file
//   object that the listings and the chosen file are opened on.
// - ask_file_name(prompt, extension, mode): true with file() open and the
//   name in name(); false when cancelled or failed
//   (an error was shown). Then next_selection() gives further chosen files, and
//   discard_selections() ends the dialog.
// - finish_file() closes the storage file and reports a file error, if any.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_services.h"
#include "console/memory.h"
#include "console/text_buffer.h"
#include "sheets/column_table.h"
#include "sheets/sheet.h"
#include "sheets/worksheet.h"

namespace calvox {

// What the dialog is for: the default extension, the way the file is
// opened, the Disk Index title and its key hint follow from it.
enum CommandMode : char {
  kModeLoad = '+',
  kModeSave = '/',
  kModeDelete = '0',
};

// The signature lines of storage files: "QV!2" is written, "QV!1" read too.
inline constexpr std::string_view kSignature = "QV!2";
inline constexpr std::string_view kOldSignature = "QV!1";

// What FileDialog::open_named_file() did.
enum class NamedFileOpen {
  kOpened,
  kDeclined,  // the user declined to overwrite
  kFailed,    // file() holds the error
};

// One entry of a Disk Index.
struct DiskIndexRow {
  // Accounted size: selection, name reference, date and time, size.
  static constexpr std::size_t kRecordBytes = 11;

  char selection = ' ';  // ' ', '1' to '9', or 'D' for a directory
  std::unique_ptr<TextBuffer> name;
  EntryInfo info;
  MemoryCharge charge;

  bool is_directory() const { return selection == 'D'; }
};

class FileDialog : private SheetProcedures {
 public:
  // A name as long as a file name may be, with room for a default
  // extension (a longer one is refused when the file is opened); a pattern
  // also has room for the "*" and the extension a listing adds.
  static constexpr std::size_t kNameCapacity = File::kMaxName + 4;
  static constexpr std::size_t kLastNameCapacity = kNameCapacity;
  static constexpr std::size_t kPatternCapacity = kNameCapacity + 3;
  static constexpr int kMaxLevels = 10;
  static constexpr int kSlots = 9;

  using Field = Column<FileDialog, DiskIndexRow>;
  // The Disk Index's column table.
  static std::span<const Field> columns();

  FileDialog(Worksheet& worksheet, FileServices& files, Memory* memory = nullptr);
  ~FileDialog();
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // True with the storage file open and its name in name(); false when
  // cancelled or failed (an error has been shown).
  bool ask_file_name(int prompt, int extension, char mode);
  // Opens the named file for `mode`, asking before a save overwrites a file.
  NamedFileOpen open_named_file(TextBuffer& name, char mode);
  // True with the next chosen name (lowest number first) in name() and
  // last_name(); false when none is left (the selections are released).
  bool next_selection();
  void discard_selections();
  bool has_selections() const { return selecting_; }

  // The yes/no question made of message `message`, the name and " ?":
  // true for yes. Cancel clears the continue flag.
  bool confirm_with_name(int message, const TextBuffer& name);
  // "Loading " or "Saving to " and the name on row 1 (load and save only).
  void show_progress(char mode, const TextBuffer& name);
  // Shows the storage file's error text as an error (shown-message number
  // kShownFileErrorBase + code), closing the file first when asked.
  void show_file_error(bool close);
  // Closes the storage file if its last operation ended well (or at the end
  // of the file); otherwise shows the file error and closes it. A close
  // that fails is reported too.
  void finish_file();

  // The text from its scan position is a storage file signature.
  static bool is_storage_signature(const TextBuffer& text);

  // "/" S D.
  void delete_file_command();

  // The Selection column's entry: the typed character numbers the row's file
  // ("1" to "9") or frees its number ("0").
  FieldResult selection_entry(const FieldInput& entry, DiskIndexRow& row);

  File& file() { return file_; }
  TextBuffer& name() { return name_; }
  TextBuffer& last_name() { return last_name_; }
  TextBuffer& pattern() { return pattern_; }
  // Cleared when a question was answered with Cancel.
  bool continue_flag = true;

  // The Disk Index over the files listing open on file(), then the
  // subdirectories of the pattern when there is one: 0 or -1 when it ended
  // (with the selections, if any, to be taken), -2 when a break ended it
  // silently, or a message number.
  int run_disk_index(char mode, int extension);

 private:
  struct IndexSheet;

  std::unique_ptr<IndexSheet> make_sheet();
  // Reads the open listing into the sheet; false when memory ran out.
  bool read_entries(IndexSheet& sheet, bool directories);
  int index_loop();
  int open_subdirectory(DiskIndexRow& row);
  int slot_of(const DiskIndexRow& row) const;
  void install_procedures();
  // The Disk Index's title: the storage title and the dialog's mode.
  bool write_title(const SheetInstance& sheet, TextBuffer& out) const override;

  Worksheet& worksheet_;
  FileServices& files_;
  Memory* memory_;
  File file_;
  // The name being worked on, edited at the prompt.
  TextBuffer name_{kNameCapacity};
  TextBuffer last_name_{kLastNameCapacity};
  TextBuffer pattern_{kPatternCapacity};

  // The selection table: slots 1 to 9 (index 0 unused), each empty or the
  // name of the file with that number.
  bool selecting_ = false;
  std::array<std::string, kSlots + 1> slots_;
  char mode_ = kModeLoad;
  int extension_ = kExtensionModel;
  int level_ = 0;
  IndexSheet* shown_ = nullptr;  // the sheet of the level that runs
  BoundColumns<FileDialog, DiskIndexRow> bound_{*this, columns()};
};

}  // namespace calvox
