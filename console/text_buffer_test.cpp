/*
 * Pins down the buffer's behaviour at its edges: full buffers, blank tails, malformed or
 * overflowing numbers, edits around the scan position, and memory accounting. Number reads are
 * checked for both the value and the position left behind, since callers continue from there. Most
 * tables print the failing text with the expectation.
 */
#include "console/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace calvox {
namespace {

TEST(TextBuffer, AppendsStopSilentlyAtCapacity) {
  TextBuffer b(4, "xy");
  b.append("abcdef");
  EXPECT_EQ(b.view(), "xyab");
  // A full buffer reports 0 bytes stored rather than failing.
  EXPECT_EQ(b.append_bytes("z", 1), 0u);
  b.append_char('q');
  EXPECT_EQ(b.view(), "xyab");
  EXPECT_FALSE(b.insert_char(0, 'q'));
}

TEST(TextBuffer, AppendBufferWidthPadsOrCuts) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  };
  // The leading "<" shows that the width covers only the appended part, not the whole buffer.
  for (Case c : {Case{"abcdefg", 5, "<abcde"}, Case{"abc", 5, "<abc  "}, Case{"abc", 0, "<abc"}}) {
    TextBuffer b(20, "<"), o(20, c.text);
    b.append_buffer(o, c.width);
    EXPECT_EQ(b.view(), c.want) << c.text;
  }
}

TEST(TextBuffer, CompareIgnoresTrailingBlanks) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // The "\x80" case needs unsigned bytes: 128 is above 'a' (97), but a signed comparison would put
  // it below.
  for (Case c : {Case{"abc", "abc  ", 0}, Case{"ab", "abc", -1}, Case{"abd", "abc", 1},
                 Case{"abc  ", "abc", 0}, Case{"", "  ", 0}, Case{"\x80", "a", 1}}) {
    TextBuffer a(10, c.a), b(10, c.b);
    EXPECT_EQ(a.compare(b), c.want) << c.a << "|" << c.b;
    EXPECT_EQ(a.compare_text(c.b), c.want);
  }
  TextBuffer a(10, "x=abc"), b(10, "abc");
  // Skipping "x=" leaves "abc" on both sides.
  a.set_pos(2);
  EXPECT_EQ(a.compare(b), 0);
}

TEST(TextBuffer, ReadRealAdvancesOverTheNumberOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    std::size_t pos;
  };
  // "0x10" reads as 0 and stops at the x because only decimal syntax counts. "2e+" has the value 2
  // but moves 3, over the unfinished exponent, and "1e-400" underflows to zero and still succeeds.
  for (Case c : {Case{"1.5e3xyz", true, 1500, 5}, Case{"-.5", true, -0.5, 3},
                 Case{"abc", false, 0, 0}, Case{"0x10", true, 0, 1}, Case{"inf", false, 0, 0},
                 Case{"nan", false, 0, 0}, Case{"1e999", false, 0, 0}, Case{"+7.", true, 7, 3},
                 Case{"2e+", true, 2, 3}, Case{".", false, 0, 0}, Case{"1e-400", true, 0, 6}}) {
    TextBuffer b(20, c.text);
    // No expected value is -99, so a success that stores nothing is caught.
    double v = -99;
    EXPECT_EQ(b.read_real(v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(b.pos(), c.pos) << c.text;
  }
}

// Past the largest double only through the rounding of the last digit: the
// largest double, with its sign. Past it by more: not a number.
TEST(TextBuffer, ScanDecimalAtTheEdgeOfTheRange) {
  const double max = std::numeric_limits<double>::max();
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // How many digits are written decides the result. "1.80E308" less half a unit is 1.795E308, in
  // range, but "1.8000E308" gives 1.79995E308, which is still too large. Likewise 2E308 drops to
  // 1.5E308 and passes, while 3E308 drops only to 2.5E308.
  for (Case c :
       {Case{"1.797693134862316E308", true, max}, Case{"-1.797693134862316E308", true, -max},
        Case{"1.79769313486232E308", true, max}, Case{"179.7693134862316e306", true, max},
        Case{"1.7976931348623158E308", true, max}, Case{"18E307", true, max},
        Case{"2E308", true, max}, Case{"1.80E308", true, max},
        Case{"1.797693134862317E308", false, 0}, Case{"1.7976931348623159E308", false, 0},
        Case{"1.8000E308", false, 0}, Case{"3E308", false, 0}, Case{"1E309", false, 0},
        Case{"-1E999", false, 0}, Case{".1E310", false, 0}}) {
    double v = -99;
    const std::size_t used = scan_decimal(c.text, v);
    EXPECT_EQ(used != 0, c.ok) << c.text;
    if (c.ok) {
      // The whole text must be used, so a conversion that stops before the exponent cannot pass.
      EXPECT_EQ(used, std::strlen(c.text)) << c.text;
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TextBuffer, ReadIntStopsAtNonDigit) {
  TextBuffer b(10, "-12a");
  EXPECT_EQ(b.read_int(), -12);
  EXPECT_EQ(b.peek(), 'a');
  TextBuffer x(10, "x");
  EXPECT_EQ(x.read_int(), 0);
  EXPECT_EQ(x.pos(), 0u);
}

// The result is 16-bit and wraps; any run of digits is read without fault.
TEST(TextBuffer, ReadIntWrapsToSixteenBits) {
  const struct {
    const char* text;
    std::int16_t value;
    std::size_t pos;
  } cases[] = {
      {"32767", 32767, 5},  {"-32768", -32768, 6},
      {"40000", -25536, 5}, {"+7", 7, 2},
      {"-", 0, 0},          {"99999999999999999999", -1, 20},  // 10^20 - 1 is -1 modulo 2^16
  };
  for (const auto& c : cases) {
    TextBuffer b(30, c.text);
    EXPECT_EQ(b.read_int(), c.value) << c.text;
    EXPECT_EQ(b.pos(), c.pos) << c.text;
  }
}

TEST(TextBuffer, EditingOperations) {
  TextBuffer b(10, "ab   ");
  // With the position at 4, trimming removes one blank and stops; from 0 it removes the rest.
  b.set_pos(4);
  EXPECT_EQ(b.trim_trailing(), 4u);
  b.set_pos(0);
  EXPECT_EQ(b.trim_trailing(), 2u);

  TextBuffer q(20, "x = 1 \"note\"");
  q.cut_at_quote();
  EXPECT_EQ(q.view(), "x = 1 ");

  TextBuffer l(20, "   ab");
  l.trim_leading();
  EXPECT_EQ(l.view(), "ab");

  TextBuffer d(20, "abc");
  d.set_pos(3);
  d.delete_before(3);
  EXPECT_EQ(d.view(), "ab");
  // The position was 3, past the new end, so it is pulled back to 2.
  EXPECT_EQ(d.pos(), 2u);
  d.delete_before(0);
  EXPECT_EQ(d.view(), "ab");
  // An index beyond the end inserts at the end.
  EXPECT_TRUE(d.insert_char(99, 'z'));
  EXPECT_EQ(d.view(), "abz");

  TextBuffer u(20, "sin(x)");
  u.set_pos(1);
  u.upper_from_pos();
  EXPECT_EQ(u.view(), "sIN(X)");

  TextBuffer n(20);
  n.append_int(-32768);
  // Each number is appended directly after the last, with no separator, so the three run together.
  n.append_int(0);
  n.append_int(42);
  EXPECT_EQ(n.view(), "-32768042");

  TextBuffer s(20, "abc");
  s.set_length(5, '*');
  EXPECT_EQ(s.view(), "abc**");
  s.pad(2);
  EXPECT_EQ(s.view(), "ab");
}

TEST(TextBuffer, NameHash) {
  // A single character takes the first-byte branch, as scan + 1 equals the length.
  EXPECT_EQ(TextBuffer(10, "X").name_hash(32), unsigned('X') % 32);
  EXPECT_EQ(TextBuffer(10, "speed").name_hash(256), unsigned('p' + 'e') % 256);
  EXPECT_EQ(TextBuffer(10, "speed").name_hash(32), unsigned('p' + 'e') % 32);
  // One character left after the scan position: the first byte of the buffer.
  EXPECT_EQ(name_hash("speed", 4, 0), unsigned('s'));
  EXPECT_EQ(name_hash("speed", 0, 0), unsigned('p' + 'e'));
}

TEST(TextBuffer, CharacterClasses) {
  EXPECT_EQ(name_class('a'), 0);
  EXPECT_EQ(name_class('@'), 0);
  EXPECT_EQ(name_class(0xE0), 0);
  EXPECT_EQ(name_class('7'), 1);
  EXPECT_EQ(name_class('+'), 2);
  // 0x9B lies just past the letters that end at 0x9A.
  EXPECT_EQ(name_class(0x9B), 2);
  // 0x81 counts as a letter, yet upper-casing leaves it alone because only 'a' to 'z' change.
  EXPECT_EQ(to_upper(0x81), 0x81);
}

TEST(Memory, BudgetIsChargedAndGivenBack) {
  Memory mem(1024);
  {
    auto a = TextBuffer::create(&mem, 200);
    ASSERT_TRUE(a);
    EXPECT_EQ(mem.used(), 200 + TextBuffer::kOverhead);
    auto copy = a->copy_text(&mem);
    ASSERT_TRUE(copy);
    // The source has capacity 200 but no text, and a copy is sized by the text. It still costs the
    // 8 bytes of overhead.
    EXPECT_EQ(copy->capacity(), 0u);
    // The two buffers use 208 + 8 = 216 bytes, leaving 808, so a request for 908 is refused.
    EXPECT_FALSE(TextBuffer::create(&mem, 900));
    // Only whole 256-byte blocks count: 808 / 256 gives 3.
    EXPECT_EQ(mem.free_blocks(), (1024 - 2 * TextBuffer::kOverhead - 200) / 256);
  }
  // Both buffers were destroyed at the end of the inner block and returned their charges.
  EXPECT_EQ(mem.used(), 0u);
}

}  // namespace
}  // namespace calvox
