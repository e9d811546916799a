#pragma once
// File services: the one way the program reaches files.
//
// A File opens by name in one of a few fixed ways, reads and writes whole
// text lines, lists a directory, deletes, and keeps the outcome of its last
// operation as one of sixteen file error codes whose texts are shown to the
// user. Platform errors are folded into those codes.
//
// How others use it
// -----------------
// - One FileServices per program instance holds what is shared by every
//   File: the directory search (only one listing may be open at a time), the
//   information about the last listing entry, and the break flag that reads
//   and writes poll.
// - open(access, kind, name): access kAccessExisting for every read (model,
//   help and configuration files, listings, the check before a delete),
//   kAccessCreateNew for the first attempt of a save (and the printer),
//   kAccessReplace for a save over an existing file after the user agreed.
//   kind kKindFiles or kKindDirectories makes a listing (its name is the
//   pattern), kKindText an ordinary file. True on success, false on failure
//   with error() set.
// - File names: "/" separates directories; "\" is an ordinary character.
//   When an existing file is opened or deleted and the exact name does not
//   exist, a name in the same directory that differs only in letter case is
//   used. Names that start with "." are hidden from listings (except the
//   "." and ".." entries of a directories listing).
// - read_line() accepts lines ending in CR LF or a bare LF, and a last line
//   without an end. Lines longer than the buffer give kFileLineTooLong with
//   the part that fitted; the next read starts at the following line.
// - write_line() writes the text and CR LF.
// - A save never destroys the previous file: kAccessReplace writes a new
//   file beside the old one, and close() puts it in the old one's place only
//   when every line was written and the new file was flushed and closed
//   without error. A failed or interrupted write leaves the old file as it
//   was (the new one is removed at close). With no old file to replace (it
//   went away, or the name is a link to nothing) the same holds: a failed
//   save leaves no part of a file.
// - A save to a new name (kAccessCreateNew) is written beside that name the
//   same way and takes the name only at such a close, so a failed save
//   leaves no file under it. The printer asks for NewFile::kInPlace instead:
//   its lines go to the named file as they are written and stay there.
// - Tests reach the platform calls through FileFaults: set_faults() on a
//   FileServices makes every File of it ask the hook before each open, read,
//   write, flush, close, rename and delete, so that any one of them can be
//   made to fail. The program never installs one.

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_buffer.h"

namespace calvox {

// File error codes.
enum FileErrorCode : int {
  kFileNoError = 0,
  kFileInvalidName = 1,
  kFileNotFound = 2,
  kFileExists = 3,
  kFileProtected = 4,
  kFileDiskProtected = 5,
  kFileDiskFull = 6,
  kFileSoftwareError = 7,
  kFileNoDevice = 8,
  kFileIoError = 9,
  kFileHardwareError = 10,
  kFileEnd = 11,
  kFileLineTooLong = 12,
  kFileWildcard = 13,
  kFileNotMounted = 14,
  kFileUnknownError = 15,
};
inline constexpr int kFileErrorCount = 16;

// The text shown for a file error code ("Unknown Error" outside 0 to 15).
std::string_view file_error_text(int code);

// How a file is opened.
enum FileAccess : int {
  kAccessExisting = 0x002,   // an existing file, read and write
  kAccessCreateNew = 0x502,  // create, failing if it exists
  kAccessReplace = 0x302,    // create or replace
};

// What is opened: a listing of files, a listing of directories, or an
// ordinary file in text mode (CR LF line ends are written).
enum FileKind : int {
  kKindFiles = 0,
  kKindDirectories = 1,
  kKindText = 0x4000,
};

// Default extensions, by index.
enum DefaultExtension : int {
  kExtensionNone = 0,   // remove an extension
  kExtensionAny = 1,    // "*"
  kExtensionModel = 2,  // "QV"
  kExtensionHelp = 3,   // "HLP"
  kExtensionConfig = 4  // "CFG"
};
std::string_view default_extension_text(int index);

// Applies the default extension rule to the text from the buffer's scan
// position: index 0 cuts an extension off; other indexes append "." and the
// extension when the name has none and it fits. False (nothing changed)
// when the text is not usable: its name part is empty (the text is empty or
// ends with "/"), or the extension does not fit.
bool apply_default_extension(TextBuffer& text, int index);

// The date and time of a listing entry in the packed form of the file
// system the format comes from: date bits 15-9 year since 1980, 8-5 month,
// 4-0 day; time bits 15-11 hour, 10-5 minute, 4-0 seconds / 2.
struct EntryInfo {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint32_t size = 0;
};

// Packs a time stamp (seconds since the epoch, local time) into an EntryInfo's words.
void pack_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time);

// Appends the 14-character text MM-DD-YY HH:MM (month with a leading blank
// below 10, the others with leading zeros).
inline constexpr std::size_t kDateTimeLength = 14;
void date_time_text(std::uint16_t date, std::uint16_t time, TextBuffer& out);

// Wildcard match of a file name against a pattern ("*" any run, "?" any one
// character), without regard to letter case; a pattern ending in ".*" also
// matches names without a ".".
bool wildcard_match(std::string_view pattern, std::string_view name);

// The name an existing-file open reaches for `path`: the path itself when
// that name exists (as anything, a dangling link too), else a name in the
// same directory that differs only in letter case; none when neither exists.
std::optional<std::string> existing_name(const std::string& path);

// How open() with kAccessCreateNew writes a file that does not exist yet.
enum class NewFile {
  kWhole,    // beside the name, which it takes at a good close (saves)
  kInPlace,  // under the name itself, as it goes (the printer)
};

// The platform calls a File makes, as a FileFaults hook sees them.
enum class FileCall {
  kOpen,  // opening or creating a file (also the one written beside a name)
  kRead,
  kWrite,
  kFlush,  // making written data durable before a close
  kClose,
  kRename,  // a file written beside its name taking that name
  kRemove,  // deleting a file
};

// A test's hook into the platform calls of the Files of one FileServices.
class FileFaults {
 public:
  // Asked before each call on `path` (the file the call reaches): 0 lets the
  // call go ahead; an errno value makes it fail with that error instead (a
  // failing close still gives the descriptor back).
  virtual int before(FileCall call, std::string_view path) = 0;

 protected:
  ~FileFaults() = default;
};

class File;

class FileServices {
 public:
  // `break_flag` (null: never) makes reads and writes do nothing while set.
  explicit FileServices(const std::atomic<int>* break_flag = nullptr) : break_flag_(break_flag) {}
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // Date, time and size of the last listing entry read.
  const EntryInfo& last_entry_info() const { return last_entry_; }
  // True while a listing is open (0 when none).
  bool listing_open() const { return search_counter_ != 0; }
  bool break_pending() const { return break_flag_ && break_flag_->load() != 0; }
  // Installs a fault hook for every File of this object (null: none). The
  // hook must outlive its use.
  void set_faults(FileFaults* faults) { faults_ = faults; }
  // Set: a name is the file of exactly that name. Clear (the program's file
  // rules): a name also finds an existing file whose name differs only in
  // letter case. Paths given on the command line for output are exact, so
  // that writing one never replaces a different file.
  bool exact_names = false;

 private:
  friend class File;

  // The hook's answer for a call (0 without a hook).
  int fault(FileCall call, std::string_view path) const {
    return faults_ ? faults_->before(call, path) : 0;
  }

  struct Entry {
    std::string name;
    EntryInfo info;
  };

  const std::atomic<int>* break_flag_;
  FileFaults* faults_ = nullptr;
  // 0: no listing open; 1: opened; then increased by every entry read.
  int search_counter_ = 0;
  std::vector<Entry> entries_;
  std::size_t next_entry_ = 0;
  EntryInfo last_entry_;
};

class File {
 public:
  // The longest name open() takes: the system's own limit (PATH_MAX counts
  // the terminating NUL). Longer names are refused as kFileInvalidName.
  static constexpr std::size_t kMaxName = PATH_MAX - 1;

  explicit File(FileServices& services) : services_(services) {}
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // True on success; the error code is set either way.
  bool open(FileAccess access, FileKind kind, std::string_view name,
            NewFile new_file = NewFile::kWhole);
  // Applies default extension `extension` (unless kExtensionNone) to the
  // buffer's text from its scan position, then opens that text (an unusable
  // text is opened as it is).
  bool open(TextBuffer& name, int extension, FileAccess access, FileKind kind);
  // Opens `bytes` as a text file named `name` for reading: lines are read
  // from them (a model read from a pipe before it is loaded). They must
  // outlive the open; writes are refused.
  bool open_bytes(std::string_view name, const std::string& bytes);
  // True when the file can be read again from the start (seek(0)): an
  // ordinary file, or bytes; not a device or a pipe.
  bool rewindable() const;

  // Reads the next line, or the next listing entry's full name, into `out`
  // (scan position 0). True when the error code afterwards is kFileNoError
  // or kFileLineTooLong; false at the end (kFileEnd; kFileNotFound for a
  // listing), on a read error, or without reading while the break flag is
  // set.
  bool read_line(TextBuffer& out);
  // Writes the text from the scan position and a line end; true on success.
  // While the break flag is set nothing is written and false is returned
  // (the error code stays).
  bool write_line(const TextBuffer& text);
  bool write_line(std::string_view text);
  // Writes the text as it is, without a line end (a file of another
  // format, such as a chart); otherwise as write_line.
  bool write_text(std::string_view text);
  // True on success (and for an object that is not open). A replacement is put
  // in the old file's place only now, and only when no write failed.
  bool close();
  // Makes close() drop a replacement being written (the break key ended the
  // save): the old file stays as it was.
  void abandon();
  // Deletes the file named in the object (which need not be open).
  bool remove();
  // Current byte position; seek sets it from the start.
  long tell() const;
  bool seek(long position);

  int error() const { return error_; }
  std::string_view error_text() const { return file_error_text(error_); }
  bool is_open() const { return open_; }
  bool is_listing() const { return open_ && (kind_ == kKindFiles || kind_ == kKindDirectories); }
  FileKind kind() const { return kind_; }
  // The name given to open (the pattern for a listing).
  std::string_view name() const { return name_; }
  // The file actually reached (the name, or the one differing only in case).
  const std::string& path() const { return path_; }

 private:
  bool fail(int code);
  // The platform calls, each put to the fault hook first; errno tells why
  // one failed.
  int call_open(const std::string& path, int flags, unsigned mode = 0);
  bool call_fsync();
  bool call_close();
  // The file the descriptor reaches (the one written beside the name, if any).
  const std::string& open_path() const;
  bool open_listing(FileAccess access);
  bool open_file(FileAccess access, NewFile new_file);
  // Creates the file that is written in place of `target` (a name in the
  // same directory) with permissions `mode`: the descriptor, or -1 with the
  // error set.
  int open_beside(const std::string& target, unsigned mode);
  bool read_listing(TextBuffer& out);
  void start_search();
  // Next byte of the file: 0 to 255, -1 at the end, -2 on a read error.
  int next_byte();
  bool write_bytes(const void* data, std::size_t n);

  FileServices& services_;
  int fd_ = -1;
  bool open_ = false;
  int error_ = kFileNoError;
  FileKind kind_ = kKindText;
  std::string name_;
  std::string path_;
  // A file being written beside the name it takes at close: its own name,
  // that name, and whether it is new (close() then replaces nothing).
  std::string temp_path_;
  std::string replace_target_;
  bool new_name_ = false;
  bool write_failed_ = false;
  bool written_ = false;
  // The last read ended inside a line that was too long.
  bool skip_rest_of_line_ = false;
  // open_bytes(): the bytes read instead of a descriptor, and the position.
  const std::string* bytes_ = nullptr;
  std::size_t bytes_pos_ = 0;
  // Read-ahead: buffer_[buffer_pos_ .. buffer_len_) are the bytes at the
  // logical position, which is the descriptor's offset minus what is left.
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
};

}  // namespace calvox
