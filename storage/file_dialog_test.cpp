/*
 * Runs the dialog through whole conversations: a test queues its keystrokes, makes one call that
 * consumes them, and then checks the returned name, the state of the file and the drawn screen
 * rows. The keys must be queued first, because the call returns only when the dialog has ended.
 * Where a screen from the middle of a call matters, an F10 among the keys makes Snapshots copy the
 * rows at that moment. The tables of cases build a new world for each case, so no name or
 * selection number carries over from one to the next.
 */
#include "storage/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "console/keys.h"
#include "console/messages.h"
#include "storage/storage_test_world.h"

namespace calvox::testing {
namespace {

// Records the screen each time the program reads the key F10 (which the
// dialog only answers with the error tone).
struct Snapshots {
  // The callback keeps a pointer to this object, so the object must neither move nor go away while
  // the world still reads keys.
  explicit Snapshots(StorageWorld& w) : world(w) {
    w.ws.windows.plain_lines = true;
    w.keyboard.on_event = [this](int code) {
      if (code != Key::kF10) return;
      std::vector<std::string> lines;
      for (int r = 0; r < kScreenRows; ++r) lines.push_back(world.line(r));
      shots.push_back(lines);
    };
  }
  // Uses at(), so asking for a shot that was not taken throws instead of reading past the end.
  const std::vector<std::string>& operator[](std::size_t i) const { return shots.at(i); }
  StorageWorld& world;
  std::vector<std::vector<std::string>> shots;
};

// A Disk Index line: selection, name, date and time, size, as drawn.
std::string index_line(char selection, const std::string& name, const std::string& date,
                       const std::string& size) {
  std::string s(1, selection);
  s += " " + name;
  // The name is padded to column 55 and the date to column 71, counted from 0. A date such as
  // "12-31-24 23:59" is 14 characters and ends before column 69, which is why a directory row,
  // having no size, is 69 long.
  s.resize(55, ' ');
  s += date;
  s.resize(71, ' ');
  s += size;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void set_time(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so December 2024 is stored as 124 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving applies, so the listing shows
  // the hour given here.
  tm.tm_isdst = -1;
  utimbuf t{std::mktime(&tm), std::mktime(&tm)};
  ::utime(path.c_str(), &t);
}

TEST(FileDialog, LaysOutTheDiskIndexColumns) {
  StorageWorld w;
  std::string cols;
  const SheetDescriptor& d = w.ws.sheets.disk_index_descriptor();
  for (int i = 0; i < d.column_count(); ++i) {
    const ColumnDef& c = d.columns[i];
    TextBuffer heading(20);
    d.append_heading(false, i, heading);
    // Each column becomes letter, end column, kind and heading, with a star when it accepts input.
    // "s2/2 Selection*" is therefore column s, ending at 2, of kind 2, and the only one the user
    // can type into.
    cols += std::string(1, c.letter) + std::to_string(c.end_column) + "/" + std::to_string(c.kind) +
            " " + heading.str() + (c.parses() ? "*" : "") + ", ";
  }
  EXPECT_EQ(cols, "s2/2 Selection*, n55/8 Filename, d71/8 Date/Time, b80/8 Size, ");
}

TEST(FileDialog, AskFileNameAddsTheExtensionAndRemembersTheName) {
  WorkDir dir;
  write_file("model.qv", "QV!2\r\n");
  StorageWorld w;
  // The blanks typed before the name are dropped. The default extension goes into the opened name
  // but not into the remembered one, and the file is found although its name on disk is in lower
  // case.
  w.type("  MODEL<Enter>");
  ASSERT_TRUE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  EXPECT_EQ(w.message_line(), "Loading MODEL.QV");
  EXPECT_EQ(w.dialog.last_name().view(), "MODEL");
  EXPECT_EQ(w.dialog.file().path(), "model.qv");
  w.dialog.finish_file();

  // The next question offers the last name; a missing file is reported.
  w.type("<Enter>");
  ::unlink("model.qv");
  // The Enter above was only queued, so the file is already gone when the dialog reads the key and
  // tries to open the remembered name.
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  EXPECT_EQ(w.message_line(), "File Does Not Exist");

  w.type("<F2>");
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  EXPECT_FALSE(w.dialog.file().is_open());
}

TEST(FileDialog, DiskIndexShowsFilesThenDirectories) {
  WorkDir dir;
  write_file("b.QV", "0123456789");
  write_file("a.qv", "");
  write_file("c.txt", "");
  ::mkdir("sub", 0755);
  set_time("a.qv", 1992, 3, 5, 9, 7);
  set_time("b.QV", 2024, 12, 31, 23, 59);
  StorageWorld w;
  Snapshots snaps(w);
  w.type("<Enter><F10><F2>");
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  ASSERT_EQ(snaps.shots.size(), 1u);
  const std::vector<std::string>& s = snaps[0];
  EXPECT_EQ(s[1], "Press \x11\xC4\xD9 to confirm, 1 - 9 to select, 0 to cancel selection");
  // 20 and 45 equals signs around the 15 characters of the title fill the 80 columns of the row.
  EXPECT_EQ(s[2], std::string(20, '=') + " STORAGE: Load " + std::string(45, '='));
  std::string heading = "S Filename";
  // The dashes stop one column short of each heading because the next heading brings its own
  // leading blank: "Date/Time" starts at column 55, as the dates below it do.
  heading.resize(54, '-');
  heading += " Date/Time";
  heading.resize(70, '-');
  heading += " Size";
  heading.resize(79, '-');
  EXPECT_EQ(s[3], heading);
  EXPECT_EQ(s[4], index_line(' ', "a.qv", " 3-05-92 09:07", "0"));
  EXPECT_EQ(s[5], index_line(' ', "b.QV", "12-31-24 23:59", "10"));
  EXPECT_EQ(s[6].substr(0, 5), "D ./ ");
  EXPECT_EQ(s[7].substr(0, 6), "D ../ ");
  EXPECT_EQ(s[8].substr(0, 6), "D sub/");
  EXPECT_EQ(s[8].size(), 69u);  // a date, no size
  // The row after the last directory is empty, which also shows that c.txt was left out by the
  // default extension.
  EXPECT_EQ(s[9], "");
  EXPECT_EQ(s[0].substr(0, 17), "(1s) Selection:  ");
  // Afterwards the sheets are back.
  EXPECT_EQ(w.line(2).substr(0, 20), std::string(20, '='));
  EXPECT_NE(w.line(2).find("VARIABLE SHEET"), std::string::npos);
}

TEST(FileDialog, TypedPatternListsFilesOnlyAndAtMost32) {
  WorkDir dir;
  ::mkdir("sub", 0755);
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    // Two digits make the order of names the same as the order of numbers, so the 32 rows kept are
    // f01 to f32.
    std::snprintf(name, sizeof name, "f%02d.qv", i);
    write_file(name, "");
  }
  StorageWorld w;
  Snapshots snaps(w);
  w.type("*.QV<Enter><F10><End><F10><Down><F10><F2>");
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  ASSERT_EQ(snaps.shots.size(), 3u);
  EXPECT_EQ(snaps[0][4].substr(0, 8), "  f01.qv");
  EXPECT_EQ(snaps[1][0].substr(0, 5), "(32s)");
  EXPECT_EQ(snaps[1][14].substr(0, 8), "  f32.qv");
  EXPECT_EQ(snaps[2][0].substr(0, 5), "(32s)");  // Down stops at the last row listed
  for (const std::string& l : snaps[1]) EXPECT_EQ(l.find("f33"), std::string::npos);
  for (const std::string& l : snaps[0]) EXPECT_EQ(l.find("sub"), std::string::npos);
}

TEST(FileDialog, SelectionNumbers) {
  WorkDir dir;
  for (const char* n : {"a.qv", "b.qv", "c.qv"}) write_file(n, "");
  struct Case {
    const char* what;
    const char* keys;
    std::vector<std::string> chosen;
    const char* message;  // on row 1 at the first F10
  };
  // Traced for "zero frees a number": a.qv gets 1, b.qv gets 2, a.qv gives its number back, and
  // c.qv takes the free 1, so the order is c.qv, b.qv. In "renumbering", a.qv moves from 1 to 3
  // and comes after b.qv, which has 2.
  const Case cases[] = {
      {"numbers in order", "<Down>2<Up>1<Enter>", {"a.qv", "b.qv"}, nullptr},
      {"no number takes the cursor row", "<Down><Down><Enter>", {"c.qv"}, nullptr},
      {"a number used twice", "1<Down>1<F10><Enter>", {"a.qv"}, "Duplicate selection number"},
      {"zero frees a number", "1<Down>2<Up>0<Down><Down>1<Enter>", {"c.qv", "b.qv"}, nullptr},
      {"renumbering frees the old number", "1<Down>2<Up>3<Enter>", {"b.qv", "a.qv"}, nullptr},
      {"other characters",
       "x<F10><F2>",
       {},
       "Press \x11\xC4\xD9 to confirm, 1 - 9 to select, 0 to cancel selection"},
      {"Enter on a directory", "<End><Enter><F10>", {}, "No files selected"},
      {"a directory takes no number", "<End>1<F10><F2>", {}, "Field reserved for output"},
      {"numbers given, Enter on a directory", "2<End><Enter>", {"a.qv"}, nullptr},
      {"Cancel drops the numbers", "1<F2>", {}, nullptr},
  };
  ::mkdir("sub", 0755);
  for (const Case& c : cases) {
    StorageWorld w;
    Snapshots snaps(w);
    w.type(std::string("<Enter>") + c.keys);
    const bool opened = w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad);
    std::vector<std::string> chosen;
    if (opened) {
      // The call itself delivers the lowest number. The loop then runs until next_selection()
      // returns false, which releases the table, so has_selections() must be false below even
      // after a successful load.
      chosen.push_back(w.dialog.name().str());
      while (w.dialog.next_selection()) chosen.push_back(w.dialog.name().str());
    }
    w.dialog.finish_file();
    EXPECT_EQ(chosen, c.chosen) << c.what;
    if (c.message) {
      ASSERT_FALSE(snaps.shots.empty()) << c.what;
      EXPECT_EQ(snaps[0][1], c.message) << c.what;
    }
    EXPECT_FALSE(w.dialog.has_selections()) << c.what;
  }
}

TEST(FileDialog, SubdirectoriesKeepTheNumbers) {
  WorkDir dir;
  std::string path;
  // Eleven nested directories ensure that the tenth level still has a subdirectory to try to
  // enter.
  for (int i = 0; i < 11; ++i) {
    path += "s/";
    ::mkdir(path.c_str(), 0755);
  }
  write_file("s/x.qv", "");
  write_file("top.qv", "");
  StorageWorld w;
  Snapshots snaps(w);
  // Into s/, number x.qv, back up, number top.qv, into s/ again and back.
  w.type("<Enter><Down><Down><Down>>1<Lt><Home>2<Down><Down><Down>><F10><Lt>");
  // Down to the tenth level, where ">" is refused.
  w.type("><Down><Down><Down>>");
  // The start directory is level 1. Level 3 and those below hold no files, so two Downs pass "./"
  // and "../" and reach "s/". The passes for levels 3 to 9 each go one deeper, and the one at
  // level 10 is refused.
  for (int level = 3; level <= 10; ++level) w.type("<Down><Down>>");
  w.type("<F10><Enter>");
  ASSERT_TRUE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  ASSERT_EQ(snaps.shots.size(), 2u);
  EXPECT_EQ(snaps[0][4].substr(0, 8), "1 s/x.qv");
  EXPECT_EQ(snaps[1][1], "Disk Index: too many directory levels");
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "s/";
  EXPECT_EQ(snaps[1][5].substr(0, 23), "D " + nine + "../");
  // Enter was pressed at level 10, yet the numbers given at levels 1 and 2 are what it confirms,
  // each name carrying its path from the start directory.
  EXPECT_EQ(w.dialog.name().view(), "s/x.qv");
  EXPECT_TRUE(w.dialog.next_selection());
  EXPECT_EQ(w.dialog.name().view(), "top.qv");
  EXPECT_FALSE(w.dialog.next_selection());
  w.dialog.finish_file();
}

TEST(FileDialog, NoMatchingFiles) {
  WorkDir dir;
  StorageWorld w;
  w.type("*.zz<Enter>");
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  EXPECT_EQ(w.message_line(), "No files found with matching filenames");
  EXPECT_FALSE(w.dialog.file().is_open());
  EXPECT_FALSE(w.files.listing_open());
}

TEST(FileDialog, NoMemoryForTheIndex) {
  WorkDir dir;
  write_file("a.qv", "");
  StorageWorld w;
  // Takes all that is left, so that the sheet of the index cannot be paid for. The listing is
  // already open by then and must still be closed.
  ASSERT_TRUE(w.memory.reserve(w.memory.available()));
  w.type("*<Enter>");
  EXPECT_FALSE(w.dialog.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad));
  EXPECT_EQ(w.message_line(), "Disk Index: not enough memory to continue");
  EXPECT_FALSE(w.files.listing_open());
}

TEST(FileDialog, SaveModeTakesNoNumbers) {
  WorkDir dir;
  write_file("a.qv", "old");
  StorageWorld w;
  Snapshots snaps(w);
  // The "1" changes nothing, so the second shot still has the key hint. Enter then takes the row
  // under the cursor, and the third F10 is read by the overwrite question, which Y answers.
  w.type("*<Enter><F10>1<F10><Enter><F10>Y");
  ASSERT_TRUE(w.dialog.ask_file_name(Msg::kSaveFilePrompt, kExtensionModel, kModeSave));
  ASSERT_EQ(snaps.shots.size(), 3u);
  EXPECT_EQ(snaps[0][1], "Press \x11\xC4\xD9 to save file, F2 to cancel command");
  EXPECT_EQ(snaps[0][2].substr(0, 35), std::string(20, '=') + " STORAGE: Save ");
  EXPECT_EQ(snaps[1][1], "Press \x11\xC4\xD9 to save file, F2 to cancel command");
  EXPECT_NE(snaps[2][2].find("Overwrite filename: a.qv ?"), std::string::npos);
  EXPECT_EQ(w.message_line(), "Saving to a.qv");
  w.dialog.file().write_line(std::string_view("new"));
  w.dialog.finish_file();
  EXPECT_EQ(read_file("a.qv"), "new\r\n");
}

TEST(FileDialog, DeleteFileAsksForEachFile) {
  WorkDir dir;
  struct Case {
    const char* what;
    const char* keys;
    std::vector<std::string> left;
  };
  // "old" becomes old.qv by the default extension. In the third case keep.qv has number 1 and
  // old.qv number 2, so "NY" keeps the first and deletes the second. other.txt does not match and
  // must survive each case.
  const Case cases[] = {
      {"one match still goes through the index", "old<Enter><Enter>Y", {"keep.qv", "other.txt"}},
      {"no keeps the file", "old<Enter><Enter>N", {"keep.qv", "old.qv", "other.txt"}},
      {"each numbered file", "*<Enter>1<Down>2<Enter>NY", {"keep.qv", "other.txt"}},
      {"Cancel stops", "*<Enter>1<Down>2<Enter><F2>", {"keep.qv", "old.qv", "other.txt"}},
  };
  for (const Case& c : cases) {
    // Written again for each case, because the case before may have deleted some and the cleanup
    // removes the rest.
    write_file("keep.qv", "");
    write_file("old.qv", "");
    write_file("other.txt", "");
    StorageWorld w;
    w.type(c.keys);
    w.dialog.delete_file_command();
    std::vector<std::string> left = files_in(".");
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_FALSE(w.dialog.file().is_open()) << c.what;
    for (const std::string& f : left) ::unlink(f.c_str());
  }
}

TEST(FileDialog, StorageSignatures) {
  struct Case {
    const char* text;
    bool want;
  };
  // Trailing blanks are accepted, but a leading blank, lower case or any other character after the
  // signature is not.
  for (Case c : {Case{"QV!2", true}, Case{"QV!1", true}, Case{"QV!2   ", true}, Case{"QV!3", false},
                 Case{" QV!2", false}, Case{"qv!2", false}, Case{"QV!2x", false}, Case{"", false}})
    EXPECT_EQ(FileDialog::is_storage_signature(TextBuffer(20, c.text)), c.want) << c.text;
}

}  // namespace
}  // namespace calvox::testing
