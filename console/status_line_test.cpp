/*
 * Checks the characters and attributes that the status and key-hint lines leave in the screen
 * image, then the conversions between code page 437, Unicode, UTF-8 and ASCII. The drawing tests
 * use a headless back end and read the cells straight from the image, so no refresh is needed.
 */
#include "console/status_line.h"

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "console/headless_backend.h"
#include "console/test_hosts.h"

namespace calvox {
namespace {

std::string text_of(const Screen& s, int row, int from, int n) {
  std::string out;
  for (int c = from; c < from + n; ++c) out += static_cast<char>(s.cell(c, row).ch);
  return out;
}

// Gives two hex digits for each cell, so n cells make 2n characters: " LOW OK" in colour is five
// times 0d, then 02 twice.
std::string attrs_of(const Screen& s, int row, int from, int n) {
  std::string out;
  char hex[3];
  for (int c = from; c < from + n; ++c) {
    std::snprintf(hex, sizeof hex, "%02x", s.cell(c, row).attr);
    out += hex;
  }
  return out;
}

TEST(StatusLine, RightEndShowsFreeMemoryAndSolveState) {
  struct Case {
    bool colour;
    std::size_t free_bytes;
    bool solve_needed;
    const char* text;   // columns 73 to 79
    const char* attrs;  // their attributes
  };
  // The sizes sit at the limits: 1023 bytes over 45 KB still show 45, four 256-byte blocks are the
  // least that show a figure, one byte less shows LOW, 255 bytes are no whole block and show OUT,
  // and 1000 KB is capped at 99.
  const Case cases[] = {
      {true, 45 * 1024, false, " 45 /OK", "02020202020202"},
      {true, 45 * 1024 + 1023, true, " 45 /F9", "02020202020202"},
      {true, 4 * 256, false, " 1  /OK", "02020202020202"},
      {true, 3 * 256 + 255, false, " LOW OK", "0d0d0d0d0d0202"},
      {true, 255, true, " OUT F9", "47474747470202"},
      {true, 64 * 1024, false, " 64 /OK", "02020202020202"},
      {true, 1000 * 1024, false, " 99 /OK", "02020202020202"},
      {false, 45 * 1024, false, " 45 /OK", "07070707070707"},
      {false, 3 * 256, false, " LOW OK", "07070707070707"},
      {false, 0, true, " OUT F9", "07070707070707"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << (c.colour ? " colour" : " mono"));
    HeadlessBackend backend({}, nullptr, nullptr);
    Screen screen(backend);
    screen.attrs = Attributes::for_display(c.colour);
    Memory memory(1024 * 1024);
    // Uses up the budget down to free_bytes; 1 MB is enough to leave the 1000 KB case its room.
    ASSERT_TRUE(memory.reserve(memory.budget() - c.free_bytes));
    StatusLine status(screen, memory);
    status.draw(c.solve_needed);
    EXPECT_EQ(text_of(screen, 0, 73, 7), c.text);
    EXPECT_EQ(attrs_of(screen, 0, 73, 7), c.attrs);
    EXPECT_EQ(text_of(screen, 0, 0, 73), std::string(73, ' '));
  }
}

TEST(StatusLine, LeftPartIsSplitIntoHeadingAndData) {
  HeadlessBackend backend({}, nullptr, nullptr);
  Screen screen(backend);
  Memory memory;
  StatusLine status(screen, memory);
  testing::TestEditingHost host;
  status.host = &host;
  host.compose = [](TextBuffer& buf) {
    buf.append("(1b) Value: ");
    // The heading is 12 characters long, so column 11 is the last in the heading attribute and
    // column 12 the first in the data attribute.
    std::size_t split = buf.length();
    buf.append(std::string(100, '9'));
    return split;
  };
  status.draw(false);
  EXPECT_EQ(text_of(screen, 0, 0, 14), "(1b) Value: 99");
  EXPECT_EQ(text_of(screen, 0, 72, 8), "9 64 /OK") << "the content is cut at column 73";
  EXPECT_EQ(screen.cell(11, 0).attr, 0x02);
  EXPECT_EQ(screen.cell(12, 0).attr, 0x03);
  EXPECT_EQ(screen.cell(72, 0).attr, 0x03);

  screen.attrs = Attributes::mono_set();
  status.draw(true);
  EXPECT_EQ(text_of(screen, 0, 0, 14), "(1b) Value: 99");
  EXPECT_EQ(text_of(screen, 0, 72, 8), "9 64 /F9");
  EXPECT_EQ(screen.cell(12, 0).attr, 0x07);
}

TEST(StatusLine, KeyHintLine) {
  HeadlessBackend backend({}, nullptr, nullptr);
  Screen screen(backend);
  Memory memory;
  StatusLine status(screen, memory);
  status.draw_key_hints();
  const std::string want =
      "  F1 Help  F2 Cancel  F5 Edit  F9 Solve  / Commands  = Sheets  ; Window switch  ";
  EXPECT_EQ(text_of(screen, 24, 0, 80), want);
  // Two plain blanks (07), F1 in the hint-key attribute (1e), a blank and "Help" in the menu
  // attribute (17), then the first plain blank of the next gap.
  EXPECT_EQ(attrs_of(screen, 24, 0, 10), "07071e1e171717171707");
  EXPECT_EQ(attrs_of(screen, 24, 9, 2), "0707");
  EXPECT_EQ(screen.cell(77, 24).attr, 0x17) << "the text ends at column 77";
  EXPECT_EQ(screen.cell(78, 24).attr, 0x07);

  screen.attrs = Attributes::mono_set();
  status.draw_key_hints();
  EXPECT_EQ(attrs_of(screen, 24, 2, 4), "0f0f0707");

  status.key_hints = false;
  // The row is cleared before key_hints is tested, so hints already drawn disappear too.
  status.draw_key_hints();
  EXPECT_EQ(text_of(screen, 24, 0, 80), std::string(80, ' '));
}

TEST(Cp437, ShownCharacters) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
    char ascii;
  };
  const Case cases[] = {
      {'A', "A", 'A'},       {0x00, " ", ' '},      {0x11, "\u25C4", '<'}, {0xC4, "\u2500", '-'},
      {0xD9, "\u2518", '+'}, {0xB3, "\u2502", '|'}, {0xCD, "\u2550", '='}, {0xDA, "\u250C", '+'},
      {0x82, "\u00E9", 'e'}, {0xE6, "\u00B5", 'u'}, {0xDB, "\u2588", '#'}, {0x18, "\u2191", '^'},
      {0x7F, "\u2302", '^'}, {0xFF, "\u00A0", ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.byte), c.utf8) << int(c.byte);
    EXPECT_EQ(cp437_to_ascii(c.byte), c.ascii) << int(c.byte);
  }
  // Starts at 1 because byte 0 is shown as a blank, as byte 32 is, and a blank can lead back to
  // only one of them.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_EQ(unicode_to_cp437(0x4E2D), -1);
  // A character outside the code page becomes "?", while a byte that is not valid UTF-8 is kept as
  // it is.
  EXPECT_EQ(utf8_to_cp437("a\u2500\u4E2D\xFF"), "a\xC4?\xFF");
}

}  // namespace
}  // namespace calvox
