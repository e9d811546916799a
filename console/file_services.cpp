/*
 * Opens, reads, writes, lists and removes files, and turns system errors into a small set of codes
 * with fixed texts. An open File works in one of three modes: a directory listing, a string in
 * memory, or a descriptor with a read buffer. A replacement is written to a temporary file beside
 * its target, and close() renames it into place only if every write, the flush and the close
 * succeeded. Listing state lives in the shared FileServices object, so one listing can be open at
 * a time. That object can also make a system call appear to fail, through fault().
 */
#include "console/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace calvox {
namespace {

// Indexed by error code, so the order here must follow the numbering of the codes.
constexpr std::string_view kErrorTexts[kFileErrorCount] = {
    "No Error",
    "Invalid File Specification",
    "File Does Not Exist",
    "File Already Exists",
    "File is Protected",
    "Disk is Protected",
    "Disk Space or Disk Directory Full",
    "Disk-Related Software Error",
    "No Such Device or Device Not Ready",
    "Disk Data or I/O Error",
    "Disk Hardware Error",
    "End of File",
    "Line Too Long",
    "Filename Contains Wildcard",
    "Device is Not Mounted",
    "Unknown Error",
};

constexpr std::string_view kExtensions[] = {"", "*", "QV", "HLP", "CFG"};

constexpr std::size_t kReadChunk = 4096;

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Everything up to and including the last "/".
std::string_view directory_prefix(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Name comparison, sorting and wildcard matching all fold through this, so they agree on which
// letters are equal.
std::uint8_t fold(std::uint8_t c) { return to_upper(c); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<std::uint8_t>(a[i])) != fold(static_cast<std::uint8_t>(b[i])))
      return false;
  return true;
}

// Case-insensitive order, exact order between names that differ only in case.
bool name_before(const std::string& a, const std::string& b) {
  // The final exact comparison gives names differing only in case a fixed order, so the variant
  // chosen from a directory does not depend on the order readdir returns them.
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t x = fold(static_cast<std::uint8_t>(a[i]));
    std::uint8_t y = fold(static_cast<std::uint8_t>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// A name in the directory of `path` that differs from its last component
// only in letter case (the first in name order); false when there is none.
bool find_case_variant(const std::string& path, std::string& found) {
  std::string_view prefix = directory_prefix(path);
  std::string_view base = std::string_view(path).substr(prefix.size());
  // A path that ends in "/" has no last component to look for.
  if (base.empty()) return false;
  std::string dir(prefix.empty() ? std::string_view(".") : prefix);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> candidates;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    // The exact spelling is passed over: only a differently written name counts as a variant.
    if (n != base && equal_ignoring_case(n, base)) candidates.emplace_back(n);
  }
  ::closedir(d);
  if (candidates.empty()) return false;
  std::sort(candidates.begin(), candidates.end(), name_before);
  found = std::string(prefix) + candidates.front();
  return true;
}

// Errors of opening or creating a file.
int open_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case ENXIO:
    case ENODEV: return kFileNoDevice;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kFileProtected;
    case EROFS: return kFileDiskProtected;
    case ENOSPC:
    case EDQUOT: return kFileDiskFull;
    case EIO: return kFileIoError;
    case ENAMETOOLONG: return kFileInvalidName;
    default: return kFileSoftwareError;
  }
}

// Errors of writing (and of flushing and putting a written file in place:
// a name that became a directory or is busy refuses the file like access).
int write_error(int err) {
  switch (err) {
    case EROFS: return kFileDiskProtected;
    case EACCES:
    case EPERM:
    case EBADF:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return kFileProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    // write_bytes passes 0 when a write took no bytes yet reported no error; that counts as a full
    // disk.
    case 0: return kFileDiskFull;
    default: return kFileIoError;
  }
}

int delete_error(int err) {
  switch (err) {
    case EROFS: return kFileDiskProtected;
    case EACCES:
    case EPERM:
    case EBUSY: return kFileProtected;
    default: return kFileNotFound;
  }
}

// The permissions a new file gets: read and write for all, less the umask.
unsigned new_file_mode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  // The temporary file needs this mode set explicitly, because mkostemp creates it readable and
  // writable by the owner alone.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this one starts.
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Gives a new file written beside its name that name, without replacing a
// file that appeared there meanwhile; an ordinary rename where the file
// system cannot promise that.
int place_new_file(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return kFileNoError;
  // Somebody else's file now has the name; it is left alone, and close() removes the temporary
  // one.
  if (errno == EEXIST) return kFileExists;
  // These two errors mean that the kernel or the file system does not know the flag, so the plain
  // rename below is tried. Other errors are final.
  if (errno != EINVAL && errno != ENOSYS) return write_error(errno);
#endif
  return ::rename(from.c_str(), to.c_str()) == 0 ? kFileNoError : write_error(errno);
}

// Puts a replacement written beside the old file in its place.
int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? kFileNoError : write_error(errno);
}

// Matches without recursion by remembering only the latest star. On a mismatch that star takes one
// more character and matching resumes behind it. With "*AB" against "AAB", the star first takes
// nothing, B fails on the second A, the star then takes the first A, and AB matches the rest.
bool glob(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    // The star is tested before the literal comparison; otherwise a "*" in the name itself would
    // use up the pattern's star as an ordinary character.
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && (p[pi] == '?' || fold(static_cast<std::uint8_t>(p[pi])) ==
                                                     fold(static_cast<std::uint8_t>(n[ni])))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up; whatever is left of the pattern after trailing stars would need more
  // characters.
  return pi == p.size();
}

}  // namespace

std::string_view file_error_text(int code) {
  if (code < 0 || code >= kFileErrorCount) code = kFileUnknownError;
  return kErrorTexts[code];
}

std::string_view default_extension_text(int index) {
  if (index < 0 || index > kExtensionConfig) return {};
  return kExtensions[index];
}

// Works on the text from its current position on. True means the name needs nothing more, also
// when it already had an extension; false means a bad index, no file name after the last "/", or
// no room.
bool apply_default_extension(TextBuffer& text, int index) {
  if (index < kExtensionNone || index > kExtensionConfig) return false;
  const std::size_t start = text.pos();
  std::string_view s = text.rest();
  std::size_t slash = s.rfind('/');
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  if (name_start >= s.size()) return false;
  std::size_t dot = s.rfind('.');
  // A dot before the last slash belongs to a directory: "dir.d/name" has no extension, and index 2
  // makes it "dir.d/name.QV".
  if (dot != std::string_view::npos && dot >= name_start) {
    // With kExtensionNone an extension already there is cut off, dot included.
    if (index == kExtensionNone) text.set_length(start + dot, ' ');
    return true;
  }
  if (index == kExtensionNone) return true;
  std::string_view ext = kExtensions[index];
  // The extra 1 is the dot. Checking first means that a name without enough room is left
  // unchanged, not given half an extension.
  if (text.length() + 1 + ext.size() > text.capacity()) return false;
  text.append_char('.');
  text.append(ext);
  return true;
}

// Packs local time into two 16-bit words: seven bits of year since 1980, four of month and five of
// day; then five bits of hour, six of minute and five of seconds halved. 13:45:30 becomes 0x6DAF,
// so odd seconds are rounded down.
void pack_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) {
    date = time = 0;
    return;
  }
  int year = tm.tm_year + 1900 - 1980;
  if (year < 0) {
    date = (1 << 5) | 1;  // 01-01-80
    time = 0;
    return;
  }
  // Seven bits end at 127, the year 2107; a larger value would lose its top bits in the 16-bit
  // word.
  if (year > 127) year = 127;
  date = static_cast<std::uint16_t>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

void date_time_text(std::uint16_t date, std::uint16_t time, TextBuffer& out) {
  unsigned month = (date >> 5) & 0x0F;
  unsigned day = date & 0x1F;
  unsigned year = (1980 + (date >> 9)) % 100;
  unsigned hour = time >> 11;
  unsigned minute = (time >> 5) & 0x3F;
  char text[32];
  // Every field takes two characters, the month padded with a blank, so the text is 14 characters
  // long and lines up in a column.
  std::snprintf(text, sizeof text, "%2u-%02u-%02u %02u:%02u", month % 100, day, year, hour % 100,
                minute % 100);
  out.append(std::string_view(text, kDateTimeLength));
}

// "*.*" against "README" fails at first for want of a dot, then succeeds as "*" against the same
// name.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name)) return true;
  // "NAME.*" also takes names without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// ---- File ----

File::~File() {
  // Reached when the owner did not call close() itself. A replacement is thrown away; a file
  // written directly under its own name keeps what has reached it.
  if (open_) {
    write_failed_ = true;  // an unfinished replacement never takes the old file's place
    close();
  }
}

// Returns false so that a failing method can record its code and leave in one statement.
bool File::fail(int code) {
  error_ = code;
  return false;
}

// While a replacement is being written the descriptor belongs to the temporary file, so that is
// the name given to fault().
const std::string& File::open_path() const { return temp_path_.empty() ? path_ : temp_path_; }

int File::call_open(const std::string& path, int flags, unsigned mode) {
  // A non-zero result is used as an errno value, so callers handle it exactly like a real failure.
  if (int e = services_.fault(FileCall::kOpen, path)) {
    errno = e;
    return -1;
  }
  return open_retrying(path.c_str(), flags, static_cast<mode_t>(mode));
}

bool File::call_fsync() {
  if (int e = services_.fault(FileCall::kFlush, open_path())) {
    errno = e;
    return false;
  }
  return ::fsync(fd_) == 0;
}

bool File::call_close() {
  const int e = services_.fault(FileCall::kClose, open_path());
  // The descriptor is closed even when a failure is being simulated, so none is leaked.
  const bool closed = ::close(fd_) == 0;
  if (e) errno = e;
  return closed && !e;
}

bool File::open(TextBuffer& name, int extension, FileAccess access, FileKind kind) {
  // kExtensionNone is kept away from apply_default_extension, which would strip the extension the
  // user typed. The result is ignored: a name that could not be extended is tried as it stands.
  if (extension != kExtensionNone) apply_default_extension(name, extension);
  return open(access, kind, name.rest());
}

bool File::open(FileAccess access, FileKind kind, std::string_view name, NewFile new_file) {
  // A File must be closed before it is opened again; otherwise its descriptor and any pending
  // temporary file would be lost.
  if (access == 0 || open_) return fail(kFileSoftwareError);
  // A control character in a name is a key typed by mistake (Ctrl-U in a
  // prompt), never part of a file's name: it would make one no listing shows.
  if (name.size() > kMaxName || std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
      }))
    return fail(kFileInvalidName);
  name_ = std::string(name);
  // path_ may later change to a spelling found on disk, while name_ keeps what was asked for.
  path_ = name_;
  kind_ = kind;
  skip_rest_of_line_ = false;
  write_failed_ = false;
  // Listings branch off before the wildcard check, since their names are patterns.
  if (kind == kKindFiles || kind == kKindDirectories) return open_listing(access);
  if (has_wildcard(name)) return fail(kFileWildcard);
  return open_file(access, new_file);
}

bool File::open_bytes(std::string_view name, const std::string& bytes) {
  if (open_) return fail(kFileSoftwareError);
  name_ = std::string(name);
  path_ = name_;
  kind_ = kKindText;
  skip_rest_of_line_ = false;
  write_failed_ = false;
  written_ = false;
  // Only the address is kept, so the caller's string must outlive this use of the File and should
  // not change meanwhile.
  bytes_ = &bytes;
  bytes_pos_ = 0;
  open_ = true;
  error_ = kFileNoError;
  return true;
}

// A character device can be open too, but only memory and regular files can be read again from the
// start.
bool File::rewindable() const {
  if (!open_ || is_listing()) return false;
  if (bytes_) return true;
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> existing_name(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to nothing still counts as an existing name.
  if (::lstat(path.c_str(), &st) == 0) return path;
  std::string variant;
  if (find_case_variant(path, variant)) return variant;
  return std::nullopt;
}

bool File::open_listing(FileAccess access) {
  if (access != kAccessExisting || services_.search_counter_ != 0) return fail(kFileSoftwareError);
  // The counter is 0 with no listing open and 1 once one is opened; each entry returned adds one.
  // The directory is not read until the first read_listing call.
  services_.search_counter_ = 1;
  services_.entries_.clear();
  services_.next_entry_ = 0;
  open_ = true;
  error_ = kFileNoError;
  return true;
}

bool File::open_file(FileAccess access, NewFile new_file) {
  int fd = -1;
  struct stat st {};
  if (access == kAccessExisting) {
    // Files are only read through this access: a file that cannot be opened
    // for writing is opened for reading.
    fd = call_open(path_, O_RDWR | O_NONBLOCK);
    // O_NONBLOCK keeps the open from waiting, as it would on a pipe without a writer. It is
    // cleared once the file has proved to be of an accepted type.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = call_open(path_, O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      // Searching the directory can change errno, and the error reported below must still be the
      // missing file.
      int saved = errno;
      std::string variant;
      if (!services_.exact_names && find_case_variant(path_, variant)) {
        path_ = variant;
        fd = call_open(path_, O_RDWR | O_NONBLOCK);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
          fd = call_open(path_, O_RDONLY | O_NONBLOCK);
      } else {
        errno = saved;
      }
    }
    if (fd < 0) return fail(open_error(errno));
    // The type is checked on the open descriptor rather than by name, so it is surely that of the
    // file about to be read.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
      bool dir = S_ISDIR(st.st_mode);
      ::close(fd);
      return fail(dir ? kFileProtected : kFileSoftwareError);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else if (access == kAccessCreateNew || access == kAccessReplace) {
    // An existing file that differs only in letter case is the same file.
    if (!services_.exact_names && ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
      std::string variant;
      if (find_case_variant(path_, variant)) path_ = variant;
    }
    // stat follows links here, so a link to a device is treated as the device.
    bool exists = ::stat(path_.c_str(), &st) == 0;
    if (access == kAccessCreateNew) {
      // A character device may be "created" although it exists: it is simply opened and written
      // to.
      if (exists && !S_ISCHR(st.st_mode)) return fail(kFileExists);
      if (exists) {
        fd = call_open(path_, O_RDWR);
        if (fd < 0 && errno == EACCES) fd = call_open(path_, O_WRONLY);
      } else if (new_file == NewFile::kWhole) {
        // Written beside its name like a replacement; close() gives it the
        // name. A dangling link counts as an existing file, as for O_EXCL.
        if (::lstat(path_.c_str(), &st) == 0) return fail(kFileExists);
        fd = open_beside(path_, new_file_mode());
        if (fd < 0) return false;
        // Tells close() to refuse a name that has been taken in the meantime, where a replacement
        // would overwrite it.
        new_name_ = true;
      } else {
        // O_EXCL catches a file that appeared after the check above. This file has its real name
        // from the start, so a broken-off write leaves a partial file.
        fd = call_open(path_, O_RDWR | O_CREAT | O_EXCL, 0666);
      }
      if (fd < 0) return fail(errno == EEXIST ? kFileExists : open_error(errno));
    } else if (exists && S_ISREG(st.st_mode)) {
      // Replace: write a new file beside the old one; close() puts it in place.
      if (::access(path_.c_str(), W_OK) != 0) return fail(open_error(errno));
      char resolved[PATH_MAX];
      // Links are resolved first because a rename onto a link would replace the link and leave the
      // file it points to unchanged.
      if (!::realpath(path_.c_str(), resolved)) return fail(open_error(errno));
      // The new file takes over the permission bits of the old one.
      fd = open_beside(resolved, st.st_mode & 07777);
      if (fd < 0) return false;
    } else if (exists && S_ISDIR(st.st_mode)) {
      return fail(kFileProtected);
    } else if (exists) {
      // A device: written as it goes.
      fd = call_open(path_, O_RDWR | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) return fail(open_error(errno));
    } else {
      // Nothing to replace: the file went away after the user agreed, or the
      // name is a link to nothing. The new file is written beside the file
      // it makes (the link's target) and takes that name at a good close.
      std::string target = path_;
      char link[PATH_MAX];
      const ssize_t n = ::readlink(path_.c_str(), link, sizeof link);
      // readlink adds no terminating zero, and a result that fills the buffer may be cut off, so
      // such a target is not used.
      if (n > 0 && static_cast<std::size_t>(n) < sizeof link) {
        const std::string to(link, static_cast<std::size_t>(n));
        // A relative target counts from the link's own directory: "a/b" pointing to "c" means
        // "a/c".
        target = to.front() == '/' ? to : std::string(directory_prefix(path_)) + to;
      }
      fd = open_beside(target, new_file_mode());
      if (fd < 0) return false;
    }
  } else {
    return fail(kFileSoftwareError);
  }
  fd_ = fd;
  open_ = true;
  written_ = false;
  buffer_.assign(kReadChunk, 0);
  buffer_pos_ = buffer_len_ = 0;
  error_ = kFileNoError;
  return true;
}

// The temporary file goes in the target's directory because rename cannot cross file systems.
// "work/A.QV" gets "work/.calvox-" and six characters filled in by mkostemp; the leading dot keeps
// it out of listings. On failure error_ is set and -1 returned.
int File::open_beside(const std::string& target, unsigned mode) {
  std::string temp = std::string(directory_prefix(target)) + ".calvox-XXXXXX";
  int fd = -1;
  if (int e = services_.fault(FileCall::kOpen, temp))
    errno = e;
  else
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fail(open_error(errno));
    return -1;
  }
  ::fchmod(fd, static_cast<mode_t>(mode));
  // Set only once the file exists: a non-empty temp_path_ is what tells close() that there is a
  // file to put in place or delete.
  temp_path_ = temp;
  replace_target_ = target;
  return fd;
}

void File::start_search() {
  std::string_view prefix = directory_prefix(name_);
  std::string_view pattern = std::string_view(name_).substr(prefix.size());
  std::string dir(prefix.empty() ? std::string_view(".") : prefix);
  std::vector<FileServices::Entry>& entries = services_.entries_;
  entries.clear();
  DIR* d = ::opendir(dir.c_str());
  // The list stays empty, so an unreadable directory is reported as no file found.
  if (!d) return;
  const bool directories = kind_ == kKindDirectories;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    bool dot_entry = n == "." || n == "..";
    // "." and ".." pass this test so that a directory listing can offer them; a file listing drops
    // them by type below.
    if (n.empty() || (n[0] == '.' && !dot_entry)) continue;  // hidden
    if (!wildcard_match(pattern, n)) continue;
    std::string full = std::string(prefix) + std::string(n);
    struct stat st {};
    // stat follows links, so a link is listed as what it points to, and one that points to nothing
    // is left out.
    if (::stat(full.c_str(), &st) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    if (directories ? !is_dir : !S_ISREG(st.st_mode)) continue;
    FileServices::Entry entry;
    entry.name = std::string(n);
    pack_date_time(static_cast<long long>(st.st_mtime), entry.info.date, entry.info.time);
    // The size field has 32 bits; larger files show its highest value instead of a wrapped one.
    entry.info.size = is_dir                      ? 0
                      : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                                  : static_cast<std::uint32_t>(st.st_size);
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const FileServices::Entry& a, const FileServices::Entry& b) {
              return name_before(a.name, b.name);
            });
}

bool File::read_listing(TextBuffer& out) {
  // Both values are as open_listing left them only before the first entry is returned. If nothing
  // matched they stay so, and another call searches again.
  if (services_.search_counter_ == 1 && services_.next_entry_ == 0) start_search();
  if (services_.next_entry_ >= services_.entries_.size()) {
    out.empty();
    return fail(kFileNotFound);
  }
  const FileServices::Entry& e = services_.entries_[services_.next_entry_++];
  ++services_.search_counter_;
  out.empty();
  // The directory is repeated as the user gave it, so the result can be opened as a name without
  // further work.
  out.append(directory_prefix(name_));
  out.append(e.name);
  if (kind_ == kKindDirectories) out.append_char('/');
  out.set_pos(0);
  // Date, time and size of the entry just returned are left in the shared object for the caller.
  services_.last_entry_ = e.info;
  error_ = kFileNoError;
  return true;
}

// Returns the byte as 0 to 255, -1 at the end and -2 on a read error; the loops in read_line rely
// on both negative values being distinct.
int File::next_byte() {
  if (bytes_)
    return bytes_pos_ < bytes_->size() ? static_cast<std::uint8_t>((*bytes_)[bytes_pos_++]) : -1;
  if (buffer_pos_ < buffer_len_) return buffer_[buffer_pos_++];
  if (services_.fault(FileCall::kRead, open_path()) != 0) return -2;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -2;
  buffer_pos_ = 0;
  buffer_len_ = static_cast<std::size_t>(n);
  if (n == 0) return -1;
  return buffer_[buffer_pos_++];
}

bool File::read_line(TextBuffer& out) {
  // A pending break returns false without touching error_, so error_ still holds the result of an
  // earlier call.
  if (services_.break_pending()) return false;
  if (!open_) return fail(kFileSoftwareError);
  if (is_listing()) return read_listing(out);
  // The previous line was cut short, so its remainder is read past before a new line begins.
  if (skip_rest_of_line_) {
    skip_rest_of_line_ = false;
    int c;
    while ((c = next_byte()) >= 0 && c != '\n') {
    }
    if (c == -2) return fail(kFileIoError);
  }
  const std::size_t cap = out.capacity();
  std::string line;
  bool ended = false;
  bool got_any = false;
  for (;;) {
    int c = next_byte();
    if (c == -2) {
      out.empty();
      return fail(kFileIoError);
    }
    if (c == -1) break;
    got_any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(static_cast<char>(c));
    // Room for the text, a carriage return and one byte of proof that the
    // line goes on.
    if (line.size() > cap + 1) break;
  }
  out.empty();
  // Only a read that got no byte at all is the end of the file. An empty line counts as a line,
  // and so does a last line without a newline.
  if (!got_any) return fail(kFileEnd);
  bool too_long = false;
  if (!ended && line.size() > cap + 1) {
    too_long = true;
    skip_rest_of_line_ = true;
  } else {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With a capacity of 10, eleven bytes ending in a carriage return fit once it is removed;
    // eleven without one are too long. The newline has been read in either case, so nothing
    // remains to skip.
    too_long = line.size() > cap;
  }
  out.append_bytes(line.data(), std::min(line.size(), cap));
  out.set_pos(0);
  // A line that is too long still returns true with its first part in out; callers learn of the
  // cut only from error_.
  error_ = too_long ? kFileLineTooLong : kFileNoError;
  return true;
}

bool File::write_bytes(const void* data, std::size_t n) {
  // The descriptor is ahead of the reader by the unread bytes in the buffer, so it is moved back
  // by that many before writing.
  if (buffer_pos_ < buffer_len_) {
    // Writing after reading: continue at the logical position.
    ::lseek(fd_, -static_cast<off_t>(buffer_len_ - buffer_pos_), SEEK_CUR);
  }
  buffer_pos_ = buffer_len_ = 0;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = -1;
    if (int e = services_.fault(FileCall::kWrite, open_path()))
      errno = e;
    else
      w = ::write(fd_, p, n);
    // An interrupted write took nothing and is repeated; a partial one goes round the loop with
    // what is left.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error_ = write_error(w < 0 ? errno : 0);
      // From here on the temporary file is incomplete, and close() will delete it instead of
      // renaming it.
      write_failed_ = true;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  written_ = true;
  return true;
}

bool File::write_line(std::string_view text) {
  if (services_.break_pending()) {
    // A break counts as a failed write, so a cancelled replacement leaves the old file as it was.
    write_failed_ = true;
    return false;
  }
  if (!open_ || is_listing()) return fail(kFileSoftwareError);
  if (bytes_) return fail(kFileProtected);
  std::string line(text);
  // Text files get a carriage return before the newline, other kinds only the newline.
  line += kind_ == kKindText ? "\r\n" : "\n";
  if (!write_bytes(line.data(), line.size())) return false;
  error_ = kFileNoError;
  return true;
}

bool File::write_line(const TextBuffer& text) { return write_line(text.rest()); }

bool File::write_text(std::string_view text) {
  if (services_.break_pending()) {
    write_failed_ = true;
    return false;
  }
  if (!open_ || is_listing()) return fail(kFileSoftwareError);
  if (!write_bytes(text.data(), text.size())) return false;
  error_ = kFileNoError;
  return true;
}

// For a file written directly this only skips the flush at close(); the bytes already written
// stay.
void File::abandon() { write_failed_ = true; }

bool File::close() {
  // Closing twice is harmless and reports success.
  if (!open_) {
    error_ = kFileNoError;
    return true;
  }
  if (is_listing()) {
    services_.search_counter_ = 0;
    services_.entries_.clear();
    services_.next_entry_ = 0;
    open_ = false;
    error_ = kFileNoError;
    return true;
  }
  if (bytes_) {
    bytes_ = nullptr;
    open_ = false;
    error_ = kFileNoError;
    return true;
  }
  int err = kFileNoError;
  if (!temp_path_.empty()) {
    if (!write_failed_) {
      // The data is flushed before the rename, so that after a crash the name does not stand for a
      // file whose contents never reached the disk.
      if (!call_fsync()) err = write_error(errno);
      // The close is called even after a failed flush, and its error counts only if there was none
      // before: the first cause is the one reported.
      if (!call_close() && !err) err = write_error(errno);
      if (!err) {
        if (int e = services_.fault(FileCall::kRename, replace_target_))
          err = write_error(e);
        else
          err = new_name_ ? place_new_file(temp_path_, replace_target_)
                          : replace_file(temp_path_, replace_target_);
      }
      // Whichever step failed, the target has not been touched; only the temporary file goes.
      if (err) ::unlink(temp_path_.c_str());
    } else {
      call_close();
      ::unlink(temp_path_.c_str());
    }
    // Clearing these returns the object to direct mode, so a later open does not inherit the old
    // target.
    temp_path_.clear();
    replace_target_.clear();
    new_name_ = false;
  } else {
    struct stat st {};
    // Only regular files that were written are flushed: fsync is refused by many devices, which
    // would turn a good close into an error.
    if (written_ && !write_failed_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        !call_fsync())
      err = write_error(errno);
    if (!call_close() && !err) err = kFileSoftwareError;
  }
  fd_ = -1;
  open_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  buffer_pos_ = buffer_len_ = 0;
  if (err) return fail(err);
  error_ = kFileNoError;
  return true;
}

// Deletes the name given to the last open, which need not have succeeded. Since unlink asks only
// for write permission on the directory, a read-only file is checked for separately.
bool File::remove() {
  if (path_.empty()) return fail(kFileNotFound);
  struct stat st {};
  if (!services_.exact_names && ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
    std::string variant;
    if (find_case_variant(path_, variant)) path_ = variant;
  }
  // lstat makes a link stand for itself, so the link is removed and its target stays.
  if (::lstat(path_.c_str(), &st) != 0) return fail(delete_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(kFileNotFound);
  // A file that may not be written may not be deleted either.
  if (S_ISREG(st.st_mode) && ::access(path_.c_str(), W_OK) != 0 &&
      (errno == EACCES || errno == EROFS))
    return fail(delete_error(errno));
  if (int e = services_.fault(FileCall::kRemove, path_)) return fail(delete_error(e));
  if (::unlink(path_.c_str()) != 0) return fail(delete_error(errno));
  error_ = kFileNoError;
  return true;
}

long File::tell() const {
  if (!open_ || is_listing()) return 0;
  if (bytes_) return static_cast<long>(bytes_pos_);
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return 0;
  // Bytes read ahead but not yet handed out are subtracted: with 4096 read and 100 used, the
  // position is 4096 - 3996 = 100.
  return static_cast<long>(at) - static_cast<long>(buffer_len_ - buffer_pos_);
}

bool File::seek(long position) {
  if (!open_ || is_listing() || position < 0) return fail(kFileSoftwareError);
  if (bytes_) {
    // In memory a position past the end is pulled back to the end, so the next read reports the
    // end of the file.
    bytes_pos_ = std::min(static_cast<std::size_t>(position), bytes_->size());
    skip_rest_of_line_ = false;
    error_ = kFileNoError;
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return fail(kFileSoftwareError);
  // The buffered bytes belong to the old position and would otherwise be handed out first.
  buffer_pos_ = buffer_len_ = 0;
  // The new position is the caller's choice, no longer the middle of a cut line, so nothing may be
  // skipped there.
  skip_rest_of_line_ = false;
  error_ = kFileNoError;
  return true;
}

}  // namespace calvox
