/*
 * Runs the file services against real files in fresh directories under /tmp and compares results,
 * error codes and the bytes left on disk. The tests work through a File built on a FileServices,
 * while the helpers write, read and list files without either, so that a fault in the code under
 * test cannot hide itself. Conditions that would change the whole process, such as dropped
 * privileges or a file size limit, are set up in a forked child that reports back one bool.
 * Failures of single platform calls come from a FileFaults hook that counts calls and records them
 * with their paths.
 */
#include "console/file_services.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace calvox {
namespace {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  // mkdtemp writes the unique name over the six X characters, so the template has to be a writable
  // array and not a string literal. The returned pointer refers to that local array; path_ keeps a
  // copy that outlives it.
  TempDir() {
    char name[] = "/tmp/cvfXXXXXX";
    path_ = ::mkdtemp(name);
  }
  // The chmod comes before the rm because a test may leave a directory without write permission
  // (0555), and entries of such a directory cannot be deleted by an ordinary user.
  ~TempDir() { std::system(("chmod -R u+rwx " + path_ + " 2>/dev/null; rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Binary mode keeps CR LF and bare LF exactly as given. The stream is closed when the function
// returns, so the bytes are in the file before the caller opens it.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A missing file gives an empty string, not an error, so a comparison with non-empty text also
// proves that the file exists. Where absence matters, the tests use names_in() instead.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names starting with "." are included, unlike in a File listing, so a temporary file left beside
// a save shows up here. The names are sorted because readdir promises no order and the tests
// compare whole vectors.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process, as an unprivileged user when the tests
// run as root (permissions do not hold for root); true when it returned true.
bool in_child(const std::function<bool()>& body, bool unprivileged) {
  // The child gets a copy of the parent's memory, so a failed EXPECT inside `body` would not reach
  // the parent's test result. That is why the bodies return a bool and the parent checks it.
  pid_t pid = ::fork();
  // The child leaves through _exit, which runs no destructors of the parent's objects. With a
  // normal return, the copied TempDir would delete the directory that the parent still has to
  // examine.
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0) {
      // The group is changed first: once setuid has given up root, the process may no longer
      // change its group. If either call fails, the child exits with 3, which the parent reads as
      // false.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so WIFEXITED is tested first and such an end
  // counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DefaultExtension, Rule) {
  struct Case {
    const char* text;
    int index;
    std::size_t capacity;
    bool usable;
    const char* want;
  };
  // The dot must stand in the last part of the name to count: "a.b/model" still gets ".QV", and
  // index 0 cuts nothing from it. The capacity rows mark the limit: "abcde" plus ".QV" is exactly
  // 8 characters and fits, while "abcdef" would need 9, so it is refused and left unchanged.
  const Case cases[] = {
      {"model", kExtensionModel, 80, true, "model.QV"},
      {"model.old", kExtensionModel, 80, true, "model.old"},
      {"model.QV", kExtensionNone, 80, true, "model"},
      {"model", kExtensionNone, 80, true, "model"},
      {"sub/model", kExtensionModel, 80, true, "sub/model.QV"},
      {"a.b/model", kExtensionModel, 80, true, "a.b/model.QV"},
      {"a.b/model", kExtensionNone, 80, true, "a.b/model"},
      {"old", kExtensionAny, 80, true, "old.*"},
      {"*", kExtensionModel, 80, true, "*.QV"},
      {"help", kExtensionHelp, 80, true, "help.HLP"},
      {"calvox", kExtensionConfig, 80, true, "calvox.CFG"},
      {"dir/", kExtensionModel, 80, false, "dir/"},
      {"", kExtensionModel, 80, false, ""},
      {"a:", kExtensionModel, 80, true, "a:.QV"},      // ":" is an ordinary character
      {"a\\b", kExtensionModel, 80, true, "a\\b.QV"},  // and so is "\"
      {"abcde", kExtensionModel, 8, true, "abcde.QV"},
      {"abcdef", kExtensionModel, 8, false, "abcdef"},
  };
  for (const Case& c : cases) {
    TextBuffer t(c.capacity, c.text);
    EXPECT_EQ(apply_default_extension(t, c.index), c.usable) << c.text;
    EXPECT_EQ(t.view(), c.want) << c.text;
  }
}

TEST(DefaultExtension, WorksFromTheScanPosition) {
  TextBuffer t(80, "x.y/model");
  // Position 4 is the "m" after the slash, so the rule sees just "model". view() shows the whole
  // text, including what lies before the scan position, which must come through unchanged.
  t.set_pos(4);
  EXPECT_TRUE(apply_default_extension(t, kExtensionModel));
  EXPECT_EQ(t.view(), "x.y/model.QV");
  TextBuffer u(80, "ab.c");
  u.set_pos(3);  // the name part "c" has no dot of its own
  EXPECT_TRUE(apply_default_extension(u, kExtensionNone));
  EXPECT_EQ(u.view(), "ab.c");
}

TEST(FileErrorText, Table) {
  EXPECT_EQ(file_error_text(kFileNoError), "No Error");
  EXPECT_EQ(file_error_text(kFileNotFound), "File Does Not Exist");
  EXPECT_EQ(file_error_text(kFileDiskFull), "Disk Space or Disk Directory Full");
  EXPECT_EQ(file_error_text(kFileLineTooLong), "Line Too Long");
  EXPECT_EQ(file_error_text(kFileWildcard), "Filename Contains Wildcard");
  EXPECT_EQ(file_error_text(kFileUnknownError), "Unknown Error");
  // The nearest values on both sides of the valid range 0 to 15. They share the text of code 15,
  // so the text alone does not tell an invalid code from kFileUnknownError.
  EXPECT_EQ(file_error_text(16), "Unknown Error");
  EXPECT_EQ(file_error_text(-1), "Unknown Error");
}

TEST(DateTimeText, Layout) {
  struct Case {
    int year, month, day, hour, minute;
    const char* want;
  };
  for (Case c :
       {Case{1992, 3, 5, 9, 7, " 3-05-92 09:07"}, Case{2024, 12, 31, 23, 59, "12-31-24 23:59"},
        Case{1980, 1, 1, 0, 0, " 1-01-80 00:00"}, Case{2000, 10, 9, 12, 30, "10-09-00 12:30"}}) {
    // The first row gives (1992 - 1980) << 9 | 3 << 5 | 5 = 6144 + 96 + 5 = 6245. Its time is 9 <<
    // 11 | 7 << 5 = 18432 + 224 = 18656, with the seconds left at zero.
    auto date = static_cast<std::uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
    auto time = static_cast<std::uint16_t>(c.hour << 11 | c.minute << 5);
    // The buffer starts with ">" to show that the text is appended and does not replace what is
    // there; substr(1) drops that mark before the comparison.
    TextBuffer out(40, ">");
    date_time_text(date, time, out);
    EXPECT_EQ(out.view().substr(1), c.want);
  }
}

TEST(DateTimeText, PacksLocalTime) {
  std::tm tm{};
  tm.tm_year = 2021 - 1900;
  // Months count from 0 in std::tm, so 6 is July and appears as " 7" in the result.
  tm.tm_mon = 6;
  tm.tm_mday = 14;
  tm.tm_hour = 8;
  tm.tm_min = 45;
  // A negative value lets mktime work out whether daylight saving time applies. mktime also reads
  // the fields as local time, the same convention pack_date_time uses, so the result does not
  // depend on the time zone of the machine.
  tm.tm_isdst = -1;
  std::uint16_t date = 0, time = 0;
  pack_date_time(static_cast<long long>(std::mktime(&tm)), date, time);
  TextBuffer out(20);
  date_time_text(date, time, out);
  EXPECT_EQ(out.view(), " 7-14-21 08:45");
}

TEST(Wildcard, MatchesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  };
  // The ".*" rule drops the need for a dot but not for the rest of the name: "old.*" takes "old"
  // and refuses "older". A plain suffix gets no such help, so "*.QV" refuses "loanqv". Each
  // pattern has to cover the whole name, which is why "?" does not match "ab" and "*.QV" does not
  // match "loan.qv.bak".
  const Case cases[] = {
      {"*.QV", "loan.qv", true},  {"*.qv", "LOAN.QV", true},    {"*.QV", "loan.qv.bak", false},
      {"*.QV", "loanqv", false},  {"L?AN.*", "loan.txt", true}, {"*.*", "README", true},
      {"old.*", "old", true},     {"old.*", "older", false},    {"*", "anything.at.all", true},
      {"*.*", ".", true},         {"*.*", "..", true},          {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false}, {"?", "ab", false},           {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

TEST(FileRead, LineEndsLongLinesAndMissingFinalEnd) {
  TempDir dir;
  write_file(dir / "t.txt",
             "abc\r\ndef\n\r\n0123456789\r\n0123456789A\r\n" + std::string(30, 'x') + "\r\ntail");
  FileServices services;
  File f(services);
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "t.txt"));
  // With a capacity of 10, the line of ten digits just fits, and the CR LF behind it needs no
  // room. The line with the extra "A" is one character too long.
  TextBuffer line(10);
  struct Want {
    int result;
    int error;
    const char* text;
  };
  // The 30 x characters produce a single row: the 20 that did not fit are dropped, and the next
  // read returns "tail". The end is listed twice because a further read must report kFileEnd again
  // and leave the buffer empty.
  const Want wants[] = {
      {1, kFileNoError, "abc"},
      {1, kFileNoError, "def"},  // a bare line feed ends a line too
      {1, kFileNoError, ""},
      {1, kFileNoError, "0123456789"},  // exactly the capacity
      {1, kFileLineTooLong, "0123456789"},
      {1, kFileLineTooLong, "xxxxxxxxxx"},
      {1, kFileNoError, "tail"},  // the last line without an end
      {0, kFileEnd, ""},
      {0, kFileEnd, ""},
  };
  for (const Want& w : wants) {
    EXPECT_EQ(f.read_line(line), w.result) << w.text;
    EXPECT_EQ(f.error(), w.error) << w.text;
    EXPECT_EQ(line.view(), w.text);
    EXPECT_EQ(line.pos(), 0u);
  }
  EXPECT_TRUE(f.close());
}

TEST(FileRead, LongLineThenTheNextLine) {
  TempDir dir;
  write_file(dir / "t.txt", std::string(100, 'a') + "\r\nnext\r\n");
  FileServices services;
  File f(services);
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "t.txt"));
  TextBuffer line(82);
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(f.error(), kFileLineTooLong);
  EXPECT_EQ(line.view(), std::string(82, 'a'));
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(f.error(), kFileNoError);
  EXPECT_EQ(line.view(), "next");
  // 100 characters and their CR LF make 102 bytes, "next" and its CR LF another 6. The skipped
  // part of the long line counts too, since tell() gives the place in the file and not the amount
  // of text handed out.
  EXPECT_EQ(f.tell(), 108);
}

TEST(FileRead, BreakPendingReadsNothing) {
  TempDir dir;
  write_file(dir / "t.txt", "one\r\ntwo\r\n");
  // FileServices keeps a pointer to the flag, and File a reference to the services. Declaring them
  // in this order destroys them in reverse, so each one outlives its user.
  std::atomic<int> flag{0};
  FileServices services(&flag);
  File f(services);
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "t.txt"));
  TextBuffer line(20);
  flag = 1;
  EXPECT_FALSE(f.read_line(line));
  flag = 0;
  // The read refused during the break consumed nothing: the first line is still the next one to
  // come.
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(line.view(), "one");
}

TEST(FileWrite, WritesCrLfAndReadsBack) {
  TempDir dir;
  FileServices services;
  File f(services);
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "new.qv"));
  // Writing starts at the scan position, so the two leading blanks are left out and the file
  // begins with "QV!2".
  TextBuffer text(20, "  QV!2");
  text.set_pos(2);
  EXPECT_TRUE(f.write_line(text));
  EXPECT_TRUE(f.write_line(std::string_view("")));
  EXPECT_TRUE(f.write_line(std::string_view("=v")));
  // The three lines take 4 + 2, 0 + 2 and 2 + 2 bytes, 12 in all; the empty line still writes its
  // CR LF.
  EXPECT_EQ(f.tell(), 12);
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "new.qv"), "QV!2\r\n\r\n=v\r\n");

  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "new.qv"));
  TextBuffer line(20);
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(line.view(), "QV!2");
  // Read-ahead may already have taken in more of the file, but tell() has to give the position
  // just behind the line returned: 4 characters and CR LF, so 6. Seeking back there later must
  // also discard the read-ahead, and the next line read is the empty second one.
  long after_first = f.tell();
  EXPECT_EQ(after_first, 6);
  EXPECT_TRUE(f.read_line(line));
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(line.view(), "=v");
  EXPECT_TRUE(f.seek(after_first));
  EXPECT_TRUE(f.read_line(line));
  EXPECT_EQ(line.view(), "");
  EXPECT_TRUE(f.close());
}

TEST(FileWrite, BreakPendingWritesNothing) {
  TempDir dir;
  std::atomic<int> flag{0};
  FileServices services(&flag);
  File f(services);
  // Written in place, as the printer does: what was written stays.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "b.qv", NewFile::kInPlace));
  EXPECT_TRUE(f.write_line(std::string_view("one")));
  flag = 1;
  EXPECT_FALSE(f.write_line(std::string_view("two")));
  // A break is not a file error. A caller tells it from a failed write by a false result with the
  // code still at kFileNoError.
  EXPECT_EQ(f.error(), kFileNoError);
  flag = 0;
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "b.qv"), "one\r\n");
}

TEST(FileOpen, Failures) {
  TempDir dir;
  write_file(dir / "there.qv", "x\r\n");
  ::mkdir((dir / "sub").c_str(), 0755);
  FileServices services;
  struct Case {
    FileAccess access;
    std::string name;
    int error;
  };
  // The control character literal is split in two because a hex escape takes every hex digit that
  // follows: "\x15a" would be read as one escape including the "a". The row with "THERE.QV" shows
  // that a new name is compared without regard to case, even where the file system would allow
  // both names. Access value 0 is none of the three defined ones.
  const Case cases[] = {
      {kAccessExisting, dir / "*.QV", kFileWildcard},
      {kAccessExisting, dir / "a?.QV", kFileWildcard},
      {kAccessExisting, std::string(File::kMaxName + 1, 'a'), kFileInvalidName},
      {kAccessCreateNew,
       dir / "\x15"
             "a.qv",
       kFileInvalidName},  // Ctrl-U typed in a prompt
      {kAccessReplace, dir / "a\tb.qv", kFileInvalidName},
      {kAccessExisting, dir / "missing.qv", kFileNotFound},
      {kAccessExisting, dir / "nodir/missing.qv", kFileNotFound},
      {kAccessExisting, dir / "sub", kFileProtected},
      {kAccessCreateNew, dir / "there.qv", kFileExists},
      {kAccessCreateNew, dir / "THERE.QV", kFileExists},  // differs only in case
      {kAccessCreateNew, dir / "nodir/x.qv", kFileNotFound},
      {static_cast<FileAccess>(0), dir / "there.qv", kFileSoftwareError},
  };
  for (const Case& c : cases) {
    File f(services);
    EXPECT_FALSE(f.open(c.access, kKindText, c.name)) << c.name;
    EXPECT_EQ(f.error(), c.error) << c.name;
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(f.close());  // a failed object can be closed again
  }
  File f(services);
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "there.qv"));
  // A second open on an object in use is refused and sets the error, but the file already open
  // stays open.
  EXPECT_FALSE(f.open(kAccessExisting, kKindText, dir / "there.qv"));
  EXPECT_EQ(f.error(), kFileSoftwareError);
  EXPECT_TRUE(f.is_open());
}

TEST(FileOpen, UnusableNameIsOpenedAsItIs) {
  TempDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  FileServices services;
  File f(services);
  // The text ends with "/", so it has no name part to extend. The extension is skipped and the
  // text goes to open() unchanged, where it names a directory and gives kFileProtected.
  TextBuffer name(80, dir / "sub/");
  EXPECT_FALSE(f.open(name, kExtensionModel, kAccessExisting, kKindText));
  EXPECT_EQ(f.name(), dir / "sub/");
  EXPECT_EQ(f.error(), kFileProtected);
}

TEST(FileOpen, TheNameAtTheLengthLimitIsAccepted) {
  FileServices services;
  File f(services);
  // Repeating "./" makes a long path out of very short components, so that the limit on a single
  // component does not interfere. With a PATH_MAX of 4096, the loop stops at 4094 characters and
  // resize adds one "a" to reach 4095. The expected kFileNotFound, not kFileInvalidName, proves
  // that the length was accepted.
  std::string name;
  while (name.size() + 2 < File::kMaxName) name += "./";
  name.resize(File::kMaxName, 'a');
  EXPECT_FALSE(f.open(kAccessExisting, kKindText, name));
  EXPECT_EQ(f.error(), kFileNotFound);
}

// Programs and models live in deep folders: a path far longer than a
// terminal line is read and written like any other.
TEST(FileOpen, ALongPathIsReadAndWritten) {
  TempDir dir;
  std::string path = dir.path();
  // mkdir creates one level at a time, so each step makes its own folder. The base has 14
  // characters and each step adds 26, so 11 folders give exactly 300, and the file name brings the
  // path to 309.
  while (path.size() < 300) {
    path += "/a_rather_long_folder_name";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  path += "/model.qv";
  FileServices services;
  File out(services);
  ASSERT_TRUE(out.open(kAccessCreateNew, kKindText, path)) << out.error_text();
  EXPECT_TRUE(out.write_line("QV!2"));
  EXPECT_TRUE(out.close());
  // `out` had to be closed first: a new file takes its name at close, and before that this open
  // would find nothing.
  File in(services);
  ASSERT_TRUE(in.open(kAccessExisting, kKindText, path)) << in.error_text();
  TextBuffer line(82);
  EXPECT_TRUE(in.read_line(line));
  EXPECT_EQ(line.view(), "QV!2");
}

TEST(FileOpen, CreateNewOnADeviceSucceeds) {
  FileServices services;
  File f(services);
  // The device already exists, yet kAccessCreateNew does not refuse it with kFileExists as it does
  // an ordinary file.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, "/dev/null"));
  EXPECT_TRUE(f.write_line(std::string_view("printed")));
  EXPECT_TRUE(f.close());
}

TEST(FileOpen, ExistingFileFoundWithoutRegardToCase) {
  TempDir dir;
  write_file(dir / "loan.qv", "lower\r\n");
  write_file(dir / "Other.QV", "mixed\r\n");
  FileServices services;
  struct Case {
    const char* typed;
    const char* found;
  };
  for (Case c : {Case{"loan", "loan.qv"}, Case{"LOAN", "loan.qv"}, Case{"other", "Other.QV"},
                 Case{"Other", "Other.QV"}}) {
    File f(services);
    TextBuffer name(80, dir / c.typed);
    ASSERT_TRUE(f.open(name, kExtensionModel, kAccessExisting, kKindText)) << c.typed;
    // name() keeps what was typed plus the added extension, while path() gives the file reached.
    // For "LOAN" these end in "LOAN.QV" and "loan.qv".
    EXPECT_EQ(f.name(), dir / c.typed + ".QV");
    EXPECT_EQ(f.path(), dir / c.found);
    EXPECT_TRUE(f.close());
  }
  // The directory part is not folded.
  File f(services);
  std::string upper_dir = dir.path();
  for (char& ch : upper_dir) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(f.open(kAccessExisting, kKindText, upper_dir + "/loan.qv"));
}

TEST(FileOpen, ReadOnlyFileOpensForReading) {
  TempDir dir;
  // kAccessExisting stands for reading and writing, but a file with mode 0444 must still open so
  // that it can be read. The directory is opened up to 0755 because mkdtemp creates it with 0700,
  // and the other user in the child could not enter it.
  write_file(dir / "ro.qv", "QV!2\r\n");
  ::chmod((dir / "ro.qv").c_str(), 0444);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(in_child(
      [&] {
        FileServices services;
        File f(services);
        TextBuffer line(20);
        return f.open(kAccessExisting, kKindText, dir / "ro.qv") && f.read_line(line) &&
               line.view() == "QV!2";
      },
      true));
}

TEST(FileListing, FilesAndDirectories) {
  TempDir dir;
  write_file(dir / "b.QV", "12345");
  write_file(dir / "a.qv", "");
  write_file(dir / "c.txt", "");
  write_file(dir / ".hidden.qv", "");
  ::mkdir((dir / "sub").c_str(), 0755);
  ::mkdir((dir / "sub.qv").c_str(), 0755);
  ::mkdir((dir / ".git").c_str(), 0755);
  FileServices services;
  File f(services);
  TextBuffer line(200);
  // Collects a whole listing as full names. A listing ends with kFileNotFound, not kFileEnd, and
  // it has to be closed before the next one can open on the same services.
  auto listing = [&](FileKind kind, const std::string& pattern) {
    std::vector<std::string> lines;
    EXPECT_TRUE(f.open(kAccessExisting, kind, pattern));
    while (f.read_line(line)) lines.push_back(line.str());
    EXPECT_EQ(f.error(), kFileNotFound);
    EXPECT_TRUE(f.close());
    return lines;
  };
  // "sub.qv" matches the pattern too but is a directory, so a files listing leaves it out. The
  // names come out sorted although "b.QV" was created first.
  EXPECT_EQ(listing(kKindFiles, dir / "*.QV"),
            (std::vector<std::string>{dir / "a.qv", dir / "b.QV"}));
  EXPECT_EQ(listing(kKindFiles, dir / "*.*"),
            (std::vector<std::string>{dir / "a.qv", dir / "b.QV", dir / "c.txt"}));
  // Directory entries end in "/", and "sub" matches "*.*" without having a dot. "." and ".."
  // appear while ".git" stays hidden.
  EXPECT_EQ(listing(kKindDirectories, dir / "*.*"),
            (std::vector<std::string>{dir / "./", dir / "../", dir / "sub/", dir / "sub.qv/"}));
  // A pattern that matches nothing, or whose directory is missing, still opens; the first read
  // then reports the end.
  EXPECT_EQ(listing(kKindFiles, dir / "nothing*"), std::vector<std::string>{});
  EXPECT_EQ(listing(kKindFiles, dir / "missing/*.*"), std::vector<std::string>{});

  // The last entry's size and date.
  ASSERT_TRUE(f.open(kAccessExisting, kKindFiles, dir / "b*"));
  ASSERT_TRUE(f.read_line(line));
  // The information belongs to the entry last read, so it is looked at after read_line(). "b.QV"
  // holds the five bytes "12345".
  EXPECT_EQ(services.last_entry_info().size, 5u);
  EXPECT_NE(services.last_entry_info().date, 0);
  EXPECT_TRUE(f.close());
}

TEST(FileListing, RelativePatternsGiveRelativeNames) {
  TempDir dir;
  ::mkdir((dir / "m").c_str(), 0755);
  write_file(dir / "m/x.qv", "");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // The current directory belongs to the whole process, so it is restored before the final
  // comparison and before the temporary directory is removed.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  FileServices services;
  File f(services);
  TextBuffer line(200);
  std::vector<std::string> got;
  // The first pattern adds nothing to `got`, because the only entry here is the directory "m". The
  // second keeps its own "m/" prefix in the name returned.
  ASSERT_TRUE(f.open(kAccessExisting, kKindFiles, "*.*"));
  while (f.read_line(line)) got.push_back(line.str());
  f.close();
  ASSERT_TRUE(f.open(kAccessExisting, kKindFiles, "m/*.QV"));
  while (f.read_line(line)) got.push_back(line.str());
  f.close();
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"m/x.qv"}));
}

TEST(FileListing, OnlyOneListingAtATime) {
  TempDir dir;
  FileServices services;
  File a(services), b(services), c(services);
  ASSERT_TRUE(a.open(kAccessExisting, kKindFiles, dir / "*.*"));
  EXPECT_TRUE(services.listing_open());
  EXPECT_FALSE(b.open(kAccessExisting, kKindDirectories, dir / "*.*"));
  EXPECT_EQ(b.error(), kFileSoftwareError);
  EXPECT_TRUE(a.close());
  EXPECT_FALSE(services.listing_open());
  // No listing is open at this point, so the refusal comes from the access: a listing needs
  // kAccessExisting. The refused open must not occupy the shared search either, or the open of `b`
  // below would fail.
  EXPECT_FALSE(c.open(kAccessCreateNew, kKindFiles, dir / "*.*"));
  EXPECT_EQ(c.error(), kFileSoftwareError);
  EXPECT_TRUE(b.open(kAccessExisting, kKindDirectories, dir / "*.*"));
}

TEST(FileReplace, PutsTheNewFileInPlaceOnlyAtAGoodClose) {
  TempDir dir;
  write_file(dir / "m.qv", "old\r\n");
  ::chmod((dir / "m.qv").c_str(), 0640);
  std::atomic<int> flag{0};
  FileServices services(&flag);
  File f(services);

  // Written completely: replaced, mode kept, nothing left beside it.
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  // The old content stays readable under the name both before and after the first line is written,
  // until close() swaps the files.
  EXPECT_EQ(read_file(dir / "m.qv"), "old\r\n");
  EXPECT_TRUE(f.write_line(std::string_view("new")));
  EXPECT_EQ(read_file(dir / "m.qv"), "old\r\n");
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "m.qv"), "new\r\n");
  struct stat st {};
  ::stat((dir / "m.qv").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.qv"});

  // Interrupted by the break key: the old file stays.
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("newer")));
  flag = 1;
  EXPECT_FALSE(f.write_line(std::string_view("lost")));
  flag = 0;
  // close() returns true although the new text was dropped. A caller therefore learns that a save
  // was cut short from write_line(), not from close().
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "m.qv"), "new\r\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.qv"});

  // Abandoned after the last line: the old file stays.
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("newest")));
  f.abandon();
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "m.qv"), "new\r\n");

  // An object destroyed while writing leaves the old file too.
  {
    File g(services);
    ASSERT_TRUE(g.open(kAccessReplace, kKindText, dir / "m.qv"));
    g.write_line(std::string_view("half"));
  }
  EXPECT_EQ(read_file(dir / "m.qv"), "new\r\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.qv"});
}

TEST(FileCreateNew, TheNameIsTakenOnlyAtAGoodClose) {
  TempDir dir;
  std::atomic<int> flag{0};
  FileServices services(&flag);
  File f(services);
  // With this mask, a file created with the usual 0666 ends up as 0640, the value checked below.
  // The mask holds for the whole process, so the old one is put back afterwards.
  const mode_t old_mask = ::umask(027);

  // Written completely: the name appears at close, with the usual permissions.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "new.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("QV!2")));
  // While the file is being written, one entry exists, under a temporary name; names_in() sees it
  // even if it starts with a dot.
  EXPECT_EQ(names_in(dir.path()).size(), 1u);
  EXPECT_NE(names_in(dir.path()).front(), "new.qv");
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "new.qv"), "QV!2\r\n");
  struct stat st {};
  ::stat((dir / "new.qv").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ::umask(old_mask);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.qv"});

  // Interrupted by the break key, abandoned, or destroyed while writing: no
  // file under the name and nothing beside it.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "b.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("one")));
  flag = 1;
  EXPECT_FALSE(f.write_line(std::string_view("two")));
  flag = 0;
  EXPECT_TRUE(f.close());
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "a.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("all")));
  f.abandon();
  EXPECT_TRUE(f.close());
  {
    File g(services);
    ASSERT_TRUE(g.open(kAccessCreateNew, kKindText, dir / "d.qv"));
    g.write_line(std::string_view("half"));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.qv"});

  // A file that took the name meanwhile is not replaced.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "race.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("mine")));
  // Another program is imitated by creating the name between open and close. The check at open is
  // therefore not enough: close() has to refuse a name that is taken by then, and still remove its
  // own temporary file.
  write_file(dir / "race.qv", "theirs");
  EXPECT_FALSE(f.close());
  EXPECT_EQ(f.error(), kFileExists);
  EXPECT_EQ(read_file(dir / "race.qv"), "theirs");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"new.qv", "race.qv"}));

  // A dangling link is a name that exists.
  ::symlink("nowhere.qv", (dir / "link.qv").c_str());
  EXPECT_FALSE(f.open(kAccessCreateNew, kKindText, dir / "link.qv"));
  EXPECT_EQ(f.error(), kFileExists);
}

TEST(FileCreateNew, SizeLimitLeavesNoFile) {
  TempDir dir;
  EXPECT_TRUE(in_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 64 bytes per file. Each line takes 12, so five lines (60 bytes) fit and the
        // sixth fails with EFBIG, which is reported as a full disk. SIGXFSZ is ignored because it
        // would otherwise end the process, and the child keeps the limit away from the other
        // tests.
        rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        FileServices services;
        File f(services);
        if (!f.open(kAccessCreateNew, kKindText, dir / "big.qv")) return false;
        bool ok = true;
        for (int i = 0; i < 20 && ok; ++i) ok = f.write_line(std::string_view("0123456789"));
        bool failed_as_full = !ok && f.error() == kFileDiskFull;
        f.close();
        return failed_as_full;
      },
      false));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(FileReplace, ReplacesTheFileThatDiffersInCaseAndFollowsLinks) {
  TempDir dir;
  write_file(dir / "Loan.qv", "old\r\n");
  ::symlink("Loan.qv", (dir / "link.qv").c_str());
  FileServices services;
  File f(services);
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "LOAN.QV"));
  f.write_line(std::string_view("new"));
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "Loan.qv"), "new\r\n");
  // The file behind the link is replaced, not the link. Renaming onto "link.qv" itself would turn
  // it into an ordinary file and leave "Loan.qv" with its old text.
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "link.qv"));
  f.write_line(std::string_view("through the link"));
  EXPECT_TRUE(f.close());
  EXPECT_EQ(read_file(dir / "Loan.qv"), "through the link\r\n");
  struct stat st {};
  ::lstat((dir / "link.qv").c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(FileReplace, DiskFullLeavesTheOldFile) {
  TempDir dir;
  const std::string old_text = "QV!2\r\n=v\r\n";
  write_file(dir / "full.qv", old_text);
  EXPECT_TRUE(in_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit counts for the new file, which is written separately, so hitting it cannot
        // touch the 10 bytes of the old one.
        rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        FileServices services;
        File f(services);
        if (!f.open(kAccessReplace, kKindText, dir / "full.qv")) return false;
        bool ok = true;
        for (int i = 0; i < 20 && ok; ++i) ok = f.write_line(std::string_view("0123456789"));
        bool failed_as_full = !ok && f.error() == kFileDiskFull;
        f.close();
        return failed_as_full;
      },
      false));
  EXPECT_EQ(read_file(dir / "full.qv"), old_text);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"full.qv"});
}

TEST(FileReplace, ProtectedDirectoryAndFileLeaveTheOldFile) {
  TempDir dir;
  ::chown(dir.path().c_str(), 65534, 65534);
  EXPECT_TRUE(in_child(
      [&] {
        // The files are created inside the child so that they belong to the user whose permissions
        // are tested. When the tests run as root, the chown above hands the directory to that same
        // user.
        write_file(dir / "m.qv", "old\r\n");
        write_file(dir / "ro.qv", "kept\r\n");
        ::chmod((dir / "ro.qv").c_str(), 0444);
        FileServices services;
        File f(services);
        // A protected file, in a writable directory.
        bool file_refused =
            !f.open(kAccessReplace, kKindText, dir / "ro.qv") && f.error() == kFileProtected;
        // POSIX lets a file be deleted or renamed over when its directory is writable, whatever
        // the mode of the file itself. Both refusals here thus depend on File looking at the
        // file's own permission. remove() uses the name kept from the refused open.
        bool delete_refused = !f.remove() && f.error() == kFileProtected;
        ::chmod(dir.path().c_str(), 0555);
        // Here "m.qv" itself is writable, but no file can be created beside it in a 0555
        // directory, so the save is refused at open and not after the lines are written.
        bool dir_refused =
            !f.open(kAccessReplace, kKindText, dir / "m.qv") && f.error() == kFileProtected;
        bool create_refused =
            !f.open(kAccessCreateNew, kKindText, dir / "n.qv") && f.error() == kFileProtected;
        ::chmod(dir.path().c_str(), 0755);
        return file_refused && delete_refused && dir_refused && create_refused &&
               read_file(dir / "m.qv") == "old\r\n" && read_file(dir / "ro.qv") == "kept\r\n";
      },
      true));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"m.qv", "ro.qv"}));
}

// Fails the nth call of one kind (counting from 1) with an errno value;
// nth 0 fails none. Every call is recorded.
class FailingCall final : public FileFaults {
 public:
  FailingCall(FileCall call, int nth, int err) : call_(call), nth_(nth), err_(err) {}
  int before(FileCall call, std::string_view path) override {
    calls.push_back(call);
    paths.emplace_back(path);
    // The order of the test matters: calls of another kind return before seen_ is raised, so it
    // counts the chosen kind alone. With kWrite and nth 2, the first write passes, the second
    // fails and the third passes again. Because seen_ is at least 1 when compared, nth 0 never
    // matches.
    if (call != call_ || ++seen_ != nth_) return 0;
    return err_;
  }
  std::vector<FileCall> calls;
  std::vector<std::string> paths;

 private:
  FileCall call_;
  int nth_;
  int err_;
  int seen_ = 0;
};

struct SaveFault {
  FileCall call;
  int nth;
  int err;
  int code;  // the error the save ends with
};

// A save over an existing file and a save to a new name, made to fail at
// each platform call: the right error text, the previous file as it was and
// nothing left beside it.
TEST(FileFaults, AFailedSaveKeepsThePreviousFileAndLeavesNothingBeside) {
  // Writes can fail at 1, 2 or 3 because the save below writes three lines with one platform write
  // each. Flush, close and rename happen inside close(), so those rows test its result. EFBIG and
  // EDQUOT count as a full disk just like ENOSPC.
  const SaveFault faults[] = {
      {FileCall::kOpen, 1, EACCES, kFileProtected},
      {FileCall::kOpen, 1, EPERM, kFileProtected},
      {FileCall::kOpen, 1, EROFS, kFileDiskProtected},
      {FileCall::kOpen, 1, ENOSPC, kFileDiskFull},
      {FileCall::kOpen, 1, EDQUOT, kFileDiskFull},
      {FileCall::kOpen, 1, EIO, kFileIoError},
      {FileCall::kOpen, 1, EMFILE, kFileSoftwareError},
      {FileCall::kWrite, 1, ENOSPC, kFileDiskFull},
      {FileCall::kWrite, 2, EFBIG, kFileDiskFull},
      {FileCall::kWrite, 3, EIO, kFileIoError},
      {FileCall::kWrite, 2, EROFS, kFileDiskProtected},
      {FileCall::kFlush, 1, EIO, kFileIoError},
      {FileCall::kFlush, 1, ENOSPC, kFileDiskFull},
      {FileCall::kFlush, 1, EDQUOT, kFileDiskFull},
      {FileCall::kClose, 1, EIO, kFileIoError},
      {FileCall::kClose, 1, ENOSPC, kFileDiskFull},
      {FileCall::kRename, 1, EACCES, kFileProtected},
      {FileCall::kRename, 1, EROFS, kFileDiskProtected},
      {FileCall::kRename, 1, EIO, kFileIoError},
      {FileCall::kRename, 1, ENOSPC, kFileDiskFull},
      {FileCall::kRename, 1, EISDIR, kFileProtected},
  };
  for (FileAccess access : {kAccessReplace, kAccessCreateNew}) {
    for (const SaveFault& fault : faults) {
      SCOPED_TRACE(::testing::Message()
                   << (access == kAccessReplace ? "replace" : "new") << " "
                   << static_cast<int>(fault.call) << " #" << fault.nth << " errno " << fault.err);
      TempDir dir;
      if (access == kAccessReplace) write_file(dir / "m.qv", "old\r\n");
      FailingCall hook(fault.call, fault.nth, fault.err);
      FileServices services;
      services.set_faults(&hook);
      File f(services);
      int code = kFileNoError;
      if (f.open(access, kKindText, dir / "m.qv")) {
        for (const char* line : {"QV!2", "=v", "#1"}) {
          if (!f.write_line(std::string_view(line))) {
            code = f.error();
            break;
          }
        }
        // close() stands first in the condition so that it runs in every case and removes the
        // temporary file. An error from a write is kept, since close() after a failed write
        // succeeds and would report nothing.
        if (!f.close() && code == kFileNoError) code = f.error();
      } else {
        code = f.error();
      }
      EXPECT_EQ(file_error_text(code), file_error_text(fault.code));
      EXPECT_FALSE(f.is_open());
      if (access == kAccessReplace) {
        EXPECT_EQ(read_file(dir / "m.qv"), "old\r\n");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.qv"});
      } else {
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
      }
      // The object can be used again at once.
      services.set_faults(nullptr);
      // Replace access works for both rounds, including the one where the failed save to a new
      // name left no file to replace.
      ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
      EXPECT_TRUE(f.write_line(std::string_view("again")));
      EXPECT_TRUE(f.close());
      EXPECT_EQ(read_file(dir / "m.qv"), "again\r\n");
    }
  }
}

TEST(FileFaults, TheHookSeesEveryCallOnTheFileItReaches) {
  TempDir dir;
  write_file(dir / "m.qv", "old\r\n");
  // nth 0 makes the hook a pure recorder that lets every call through.
  FailingCall hook(FileCall::kOpen, 0, 0);
  FileServices services;
  services.set_faults(&hook);
  File f(services);
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  f.write_line(std::string_view("new"));
  ASSERT_TRUE(f.close());
  // The order is the protection of the old file: the data is made durable and the descriptor
  // closed before the rename gives it the real name. The single write also shows that a line and
  // its CR LF go out together.
  const std::vector<FileCall> save = {FileCall::kOpen, FileCall::kWrite, FileCall::kFlush,
                                      FileCall::kClose, FileCall::kRename};
  EXPECT_EQ(hook.calls, save);
  // The new file is written beside the old one and renamed onto it.
  EXPECT_EQ(hook.paths[1].substr(0, dir.path().size() + 9), dir.path() + "/.calvox-");
  // paths runs parallel to calls, so 1 is the write and 3 the close, both on the temporary file.
  EXPECT_EQ(hook.paths[1], hook.paths[3]);
  // The rename reports the resolved target, which can differ from the typed path when a directory
  // on the way, such as /tmp, is a link. realpath needs a buffer of PATH_MAX bytes.
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath((dir / "m.qv").c_str(), resolved), nullptr);
  EXPECT_EQ(hook.paths[4], resolved);

  // Just the calls are cleared; the paths of the save remain, which is why the last check uses
  // back() and not an index.
  hook.calls.clear();
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "m.qv"));
  TextBuffer line(20);
  EXPECT_TRUE(f.read_line(line));
  EXPECT_FALSE(f.read_line(line));
  ASSERT_TRUE(f.close());
  EXPECT_TRUE(f.remove());
  // The first read brings in the whole short file and the second finds its end, so two line reads
  // cost two platform reads.
  const std::vector<FileCall> load = {FileCall::kOpen, FileCall::kRead, FileCall::kRead,
                                      FileCall::kClose, FileCall::kRemove};
  EXPECT_EQ(hook.calls, load);
  EXPECT_EQ(hook.paths.back(), dir / "m.qv");
}

TEST(FileFaults, ReadAndDeleteErrors) {
  TempDir dir;
  write_file(dir / "m.qv", "one\r\ntwo\r\n");
  TextBuffer line(20);
  {
    // The first read of the file fails: nothing is returned.
    FailingCall hook(FileCall::kRead, 1, EIO);
    FileServices services;
    services.set_faults(&hook);
    File f(services);
    ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "m.qv"));
    EXPECT_FALSE(f.read_line(line));
    EXPECT_EQ(f.error(), kFileIoError);
    EXPECT_EQ(line.view(), "");
    EXPECT_TRUE(f.close());
  }
  {
    // The lines already read stay; the read that meets the error fails.
    FailingCall hook(FileCall::kRead, 2, EIO);
    FileServices services;
    services.set_faults(&hook);
    File f(services);
    ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "m.qv"));
    EXPECT_TRUE(f.read_line(line));
    EXPECT_TRUE(f.read_line(line));
    EXPECT_EQ(line.view(), "two");
    EXPECT_FALSE(f.read_line(line));
    EXPECT_EQ(f.error(), kFileIoError);
    // A failing close of a file that was only read.
    services.set_faults(nullptr);
    FailingCall close_hook(FileCall::kClose, 1, EIO);
    services.set_faults(&close_hook);
    EXPECT_FALSE(f.close());
    // The same EIO at close gives kFileIoError for a file being saved but kFileSoftwareError for
    // one that was only read. The object counts as closed either way.
    EXPECT_EQ(f.error(), kFileSoftwareError);
    EXPECT_FALSE(f.is_open());
  }
  // The codes for a delete differ in part from those for a save: EIO, an I/O error there, comes
  // out as kFileNotFound here.
  for (const auto& [err, code] :
       {std::pair{EACCES, kFileProtected}, std::pair{EROFS, kFileDiskProtected},
        std::pair{EBUSY, kFileProtected}, std::pair{EIO, kFileNotFound}}) {
    FailingCall hook(FileCall::kRemove, 1, err);
    FileServices services;
    services.set_faults(&hook);
    File f(services);
    // The open and close serve to put the name into the object; remove() then works on the closed
    // object.
    f.open(kAccessExisting, kKindText, dir / "m.qv");
    f.close();
    EXPECT_FALSE(f.remove());
    EXPECT_EQ(f.error(), code) << err;
    EXPECT_EQ(read_file(dir / "m.qv"), "one\r\ntwo\r\n");
  }
}

// A save over a name with nothing to replace (the file went away after the
// user agreed, or the name is a link to nothing) is written beside the file
// it makes, too: a failed one leaves no part of a file behind.
TEST(FileFaults, AReplaceWithNothingToReplaceLeavesNoPartOfAFile) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to nothing" : "a name that went away");
    TempDir dir;
    if (link) ::symlink("nowhere.qv", (dir / "m.qv").c_str());
    // With the link, this holds "m.qv" itself, since a listing shows a link even when its target
    // is missing; otherwise it is empty. Comparing against it covers both rounds.
    const std::vector<std::string> before = names_in(dir.path());
    {
      FailingCall hook(FileCall::kWrite, 2, ENOSPC);
      FileServices services;
      services.set_faults(&hook);
      File f(services);
      ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
      EXPECT_TRUE(f.write_line(std::string_view("one")));
      EXPECT_FALSE(f.write_line(std::string_view("two")));
      EXPECT_EQ(f.error(), kFileDiskFull);
      // The full disk was already reported by write_line(), so close() just drops the partial file
      // and succeeds.
      EXPECT_TRUE(f.close());
      EXPECT_EQ(names_in(dir.path()), before);
    }
    FileServices services;
    File f(services);
    ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
    EXPECT_TRUE(f.write_line(std::string_view("whole")));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(read_file(dir / "m.qv"), "whole\r\n");
    if (link) {
      // Through the link, which stays a link.
      EXPECT_EQ(read_file(dir / "nowhere.qv"), "whole\r\n");
      struct stat st {};
      ::lstat((dir / "m.qv").c_str(), &st);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

// A save whose file is replaced by a directory before the new file takes its
// name, and a name that is a directory: refused as protected, nothing stray.
TEST(FileFaults, AFileReplacedByADirectory) {
  TempDir dir;
  write_file(dir / "m.qv", "old\r\n");
  FileServices services;
  File f(services);
  ASSERT_TRUE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("new")));
  // Swapping the file for a directory between open and close makes the final rename fail, since a
  // file cannot be renamed onto a directory.
  ASSERT_EQ(::unlink((dir / "m.qv").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "m.qv").c_str(), 0755), 0);
  EXPECT_FALSE(f.close());
  EXPECT_EQ(f.error_text(), "File is Protected");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.qv"});

  // A new name that became a directory meanwhile.
  ASSERT_TRUE(f.open(kAccessCreateNew, kKindText, dir / "n.qv"));
  EXPECT_TRUE(f.write_line(std::string_view("new")));
  ASSERT_EQ(::mkdir((dir / "n.qv").c_str(), 0755), 0);
  EXPECT_FALSE(f.close());
  // The same obstacle gives a different text here: for a new name the directory is simply
  // something that already exists, while a replace reports it as protected.
  EXPECT_EQ(f.error_text(), "File Already Exists");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"m.qv", "n.qv"}));

  // Opening a directory for every access.
  EXPECT_FALSE(f.open(kAccessExisting, kKindText, dir / "m.qv"));
  EXPECT_EQ(f.error_text(), "File is Protected");
  EXPECT_FALSE(f.open(kAccessCreateNew, kKindText, dir / "m.qv"));
  EXPECT_EQ(f.error_text(), "File Already Exists");
  EXPECT_FALSE(f.open(kAccessReplace, kKindText, dir / "m.qv"));
  EXPECT_EQ(f.error_text(), "File is Protected");
  // The name in the object is still "m.qv" from the refused open, so this asks to delete a
  // directory, which must stay.
  EXPECT_FALSE(f.remove());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"m.qv", "n.qv"}));
}

TEST(FileDelete, RemovesTheNamedFile) {
  TempDir dir;
  write_file(dir / "Old.qv", "");
  FileServices services;
  File f(services);
  // The typed case differs from "Old.qv" on disk, so the delete below has to reach the file
  // through the same case rule as the open.
  ASSERT_TRUE(f.open(kAccessExisting, kKindText, dir / "old.QV"));
  EXPECT_TRUE(f.remove());  // the object is open: POSIX allows it
  EXPECT_TRUE(f.close());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  // The name stays in the object after the delete, so a second remove() looks for it again and
  // reports kFileNotFound.
  EXPECT_FALSE(f.remove());
  EXPECT_EQ(f.error(), kFileNotFound);
}

}  // namespace
}  // namespace calvox
