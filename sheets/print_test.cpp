/*
 * Checks printing at three levels: the page layout alone, the opening of the print file, and the
 * whole command with scripted keys. The layout tests use Paper, which keeps lines in memory and
 * can fail or stop at a chosen line. The file tests work in a temporary directory made anew for
 * each test, or on /dev/full, which accepts an open but refuses writes for lack of space. The
 * command tests queue their keys before calling print, since the range selection reads them during
 * that call.
 */
#include "sheets/print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/key_script.h"
#include "sheets/model_test_world.h"
#include "sheets/sheet_commands.h"

namespace calvox {
namespace {

// Pages written into memory.
struct Paper final : PrintTarget {
  std::vector<std::string> lines;
  std::vector<int> echo_rows;
  // Both limits count the lines already written, from 0, so 3 lets three lines through and acts on
  // the fourth. The default -1 never matches a size.
  int fail_at = -1;  // the write of this line fails
  int stop_at = -1;  // the break key is down before this line
  // Paper is the target of the layout it holds, so a test feeds p.pages and reads the result from
  // p.lines.
  PrintPages pages{*this};

  bool write(std::string_view line) override {
    if (static_cast<int>(lines.size()) == fail_at) return false;
    lines.emplace_back(line);
    return true;
  }
  void echo(int row, std::string_view) override { echo_rows.push_back(row); }
  bool stop_requested() override { return static_cast<int>(lines.size()) == stop_at; }
};

const std::string kFooterLead(36, ' ');

TEST(PrintPages, PagesOf66LinesWithTheFooter) {
  struct Case {
    int printed;
    int pages;
  };
  // The counts lie around the page limit: 57 leaves one blank line for finish, 58 has ended its
  // page by itself, 59 and 117 put a single line on a new page.
  const Case cases[] = {{1, 1}, {34, 1}, {57, 1}, {58, 1}, {59, 2}, {116, 2}, {117, 3}};
  for (const Case& c : cases) {
    Paper p;
    for (int i = 0; i < c.printed; ++i) p.pages.print_line("line " + std::to_string(i + 1));
    EXPECT_TRUE(p.pages.finish());
    // Must be an ASSERT: the loops below index lines up to this size.
    ASSERT_EQ(static_cast<int>(p.lines.size()), 66 * c.pages) << c.printed;
    for (int page = 0; page < c.pages; ++page) {
      const int at = page * 66;
      for (int i = 0; i < 58; ++i) {
        const int n = page * 58 + i + 1;
        EXPECT_EQ(p.lines[at + i], n <= c.printed ? "line " + std::to_string(n) : " ")
            << c.printed << " line " << at + i;
      }
      EXPECT_EQ(p.lines[at + 58], " ");
      EXPECT_EQ(p.lines[at + 59], kFooterLead + "Page " + std::to_string(page + 1));
      for (int i = 60; i < 66; ++i)
        EXPECT_EQ(p.lines[at + i], " ") << c.printed << " line " << at + i;
    }
    // finish leaves the layout at the start of the next page, so page() is one more than the pages
    // written.
    EXPECT_EQ(p.pages.line_count(), 0);
    EXPECT_EQ(p.pages.page(), c.pages + 1);
  }
}

// With line_ still 0 the loop in finish does not run, so not even a footer comes out.
TEST(PrintPages, NothingPrintedGivesNoPage) {
  Paper p;
  EXPECT_TRUE(p.pages.finish());
  EXPECT_TRUE(p.lines.empty());
}

TEST(PrintPages, LinesAreCutAt80AndLoseTrailingBlanks) {
  Paper p;
  p.pages.print_line("  text   ");
  p.pages.print_line("");
  p.pages.print_line("    ");
  // 81 characters: the "y" is the 80th and stays, the "z" is cut.
  p.pages.print_line(std::string(79, 'x') + "yz");
  EXPECT_EQ(p.lines[0], "  text");
  EXPECT_EQ(p.lines[1], " ");
  EXPECT_EQ(p.lines[2], " ");
  EXPECT_EQ(p.lines[3], std::string(79, 'x') + "y");
}

TEST(PrintPages, EchoCyclesThroughTheScreenRows) {
  Paper p;
  // 30 lines stay below the 58 of a page body, so no footer or fill adds echoes of its own.
  for (int i = 0; i < 30; ++i) p.pages.print_line("x");
  ASSERT_EQ(p.echo_rows.size(), 30u);
  EXPECT_EQ(p.echo_rows[23], 23);
  EXPECT_EQ(p.echo_rows[24], 0);
  EXPECT_EQ(p.echo_rows[29], 5);
}

TEST(PrintPages, BreakAndWriteFailureStopPrinting) {
  struct Case {
    int stop_at, fail_at;
    PrintPages::Outcome outcome;
  };
  // In the third case the 58 body lines are written, then the empty line as index 58, and the
  // footer at index 59 fails. The error therefore comes out of the 58th print_line, the last one
  // the loop makes.
  const Case cases[] = {{3, -1, PrintPages::Outcome::kStopped},
                        {-1, 3, PrintPages::Outcome::kWriteFailed},
                        // In the page end: the footer is not written.
                        {-1, 59, PrintPages::Outcome::kWriteFailed}};
  for (const Case& c : cases) {
    Paper p;
    p.stop_at = c.stop_at;
    p.fail_at = c.fail_at;
    bool ok = true;
    for (int i = 0; i < 58 && ok; ++i) ok = p.pages.print_line("x");
    EXPECT_FALSE(ok);
    // Stopping is final: both calls return false, and the line count below shows that they wrote
    // nothing.
    EXPECT_FALSE(p.pages.finish());
    EXPECT_FALSE(p.pages.print_line("more"));
    EXPECT_EQ(p.pages.outcome(), c.outcome);
    EXPECT_EQ(static_cast<int>(p.lines.size()), c.stop_at >= 0 ? c.stop_at : c.fail_at);
  }
}

// ---- The print file ----

class PrintFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the name must be a writable array.
    char name[] = "/tmp/calvox-print-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  static std::string read(const std::string& p) {
    // Binary mode keeps each CR LF as it stands in the file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  FileServices services;
  std::string dir_;
};

TEST_F(PrintFileTest, CreatedWhenMissingAndAppendedToAfterwards) {
  // The first pass creates the file; the second finds it there and has to seek to its end. Without
  // the seek "second" would overwrite "first".
  for (const char* line : {"first", "second"}) {
    File f(services);
    ASSERT_TRUE(open_printer(f, path("LPT1.PRN"))) << f.error_text();
    ASSERT_EQ(f.write_line(line), 1);
    ASSERT_EQ(f.close(), 1);
  }
  EXPECT_EQ(read(path("LPT1.PRN")), "first\r\nsecond\r\n");
}

TEST_F(PrintFileTest, FailuresGiveTheFileErrorCodes) {
  std::filesystem::create_directory(path("DIR.PRN"));
  struct Case {
    std::string name;
    int error;
  };
  // A directory under that name, a missing directory in the path and a wildcard in the name each
  // keep their own code through open_printer.
  const Case cases[] = {{path("DIR.PRN"), kFileProtected},
                        {path("missing/LPT1.PRN"), kFileNotFound},
                        {path("LPT?.PRN"), kFileWildcard}};
  for (const Case& c : cases) {
    File f(services);
    EXPECT_FALSE(open_printer(f, c.name)) << c.name;
    EXPECT_EQ(f.error(), c.error) << c.name;
  }
}

TEST_F(PrintFileTest, ADeviceOpensAndReportsAFullDisk) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  File f(services);
  // The open has to succeed here, so that the disk error comes from write_line and not from
  // open_printer.
  ASSERT_TRUE(open_printer(f, "/dev/full")) << f.error_text();
  EXPECT_EQ(f.write_line("x"), 0);
  EXPECT_EQ(f.error(), kFileDiskFull);
}

TEST(PrintCommand, WriteFailureShowsTheFileErrorAfterTheRedraw) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  testing::ModelWorld w;
  TextBuffer examine(200);
  FileServices files;
  SheetCommands commands(w.ws, w.model, examine, files, w.solve_needed);
  ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
  commands.printer.device = "/dev/full";
  // Down moves the end one row below the anchor and Enter confirms.
  for (const ScriptItem& item : parse_key_script("<Down><Enter>").items)
    w.backend.keys.push_back(item.word);
  commands.printer.print();
  // The text is still there after print has cleared and redrawn the screen, so it was shown after
  // the redraw. The heading and the variable checked below show that the redraw took place.
  EXPECT_EQ(w.line(1), "Disk Space or Disk Directory Full");
  EXPECT_EQ(w.keyboard.shown_message, 0);  // the key that dismissed it cleared it
  EXPECT_EQ(w.line(3),
            "St Input\xC4\xC4\xC4\xC4 Name\xC4\xC4\xC4 Output\xC4\xC4\xC4 Unit\xC4\xC4\xC4\xC4\xC4 "
            "Comment" +
                std::string(31, '\xC4'));
  EXPECT_EQ(w.line(4), "             x");
}

// The print file holds the sheet's code page characters, or the same text in
// UTF-8 when the locale's character set is UTF-8.
TEST_F(PrintFileTest, WrittenInCodePage437OrInUtf8) {
  for (const bool utf8 : {false, true}) {
    testing::ModelWorld w;
    TextBuffer examine(200);
    SheetCommands commands(w.ws, w.model, examine, services, w.solve_needed);
    ASSERT_EQ(w.enter('v', 0, 'n', "T"), "");
    // The literal is split because C is a hexadecimal digit: written together, "\xF8C" would be
    // one escape sequence.
    ASSERT_EQ(w.enter('v', 0, 'u',
                      "\xF8"
                      "C"),
              "");
    const std::string file = path(utf8 ? "utf8.prn" : "cp437.prn");
    commands.printer.device = file;
    commands.printer.utf8 = utf8;
    // Enter alone confirms a range of one row, the anchor's own.
    for (const ScriptItem& item : parse_key_script("<Enter>").items)
      w.backend.keys.push_back(item.word);
    commands.printer.print();
    // print closes the file before it returns, so the text read here is complete.
    const std::string printed = read(file);
    const std::string heading =
        utf8 ? "St Input\u2500\u2500\u2500\u2500 Name" : "St Input\xC4\xC4\xC4\xC4 Name";
    const std::string unit = utf8 ? "\u00B0C"
                                  : "\xF8"
                                    "C";
    EXPECT_NE(printed.find(heading), std::string::npos) << utf8 << printed;
    EXPECT_NE(printed.find(unit), std::string::npos) << utf8 << printed;
  }
}

TEST(PrinterDeviceName, TheEnvironmentNamesThePrintFile) {
  EXPECT_EQ(printer_device_name(nullptr), "LPT1.PRN");
  EXPECT_EQ(printer_device_name(""), "LPT1.PRN");
  // A name that is set comes back unchanged; nothing is opened or checked at this point.
  EXPECT_EQ(printer_device_name("/dev/lp0"), "/dev/lp0");
}

}  // namespace
}  // namespace calvox
