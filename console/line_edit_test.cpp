/*
 * Drives the line editor directly with key codes and a text buffer, without screen or keyboard.
 * One test follows the scrolling, a table checks each key's effect on text, cursor, outcome and
 * beep, and the last test covers full and small buffers. Scrolling is checked by calling
 * keep_cursor_visible after a key, as a caller would.
 */
#include "console/line_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace calvox {
namespace {

using Outcome = LineEdit::Outcome;

// Covers both kinds of scrolling: by one column while typing, and by a jump when an editor opens
// with its cursor far into the text.
TEST(LineEdit, TypingScrollsSoTheCursorStaysInView) {
  TextBuffer text(200);
  LineEdit e(text, 10, false);
  bool beep = false;
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(e.key('a' + i, beep), Outcome::kContinue);
    // The tenth character puts the cursor at offset 10, one past the window, and the first visible
    // offset becomes 1. Each later character adds one more.
    e.keep_cursor_visible();
    EXPECT_GE(e.cursor_offset(), 0);
    EXPECT_LE(e.cursor_offset(), 9);
  }
  EXPECT_EQ(text.str(), "abcdefghijklmnopqrstuvwxy");
  // The cursor is at 25 and sits in the last column, so 25 - 9 = 16.
  EXPECT_EQ(e.first_visible(), 16);
  // Home in edit mode scrolls back to the start.
  text.set_pos(25);
  LineEdit again(text, 10, true);
  again.keep_cursor_visible();
  // A new editor starts with offset 0 visible, so a cursor at 25 is a jump and lands half a
  // window, 5 columns, from the left edge.
  EXPECT_EQ(again.first_visible(), 25 - 5);
  again.key(Key::kHome, beep);
  again.keep_cursor_visible();
  EXPECT_EQ(again.cursor(), 0);
  EXPECT_EQ(again.first_visible(), 0);
  again.key(Key::kEnd, beep);
  EXPECT_EQ(again.cursor(), 25);
  // End sets the scroll position itself, so no keep_cursor_visible call is needed before this
  // check.
  EXPECT_EQ(again.first_visible(), 25 - 10 + 1);
}

// One row of the key table: the starting state, the keys to apply and the state expected after the
// last of them. The outcome and beep are those of the last key alone.
struct KeyCase {
  const char* name;
  bool edit;
  const char* text;
  int cursor;
  std::vector<int> keys;
  const char* want_text;
  int want_cursor;
  Outcome last;
  bool beep;
};

// Edit-mode rows start from given text, while fresh rows start empty and type their own. The same
// cursor key can thus be seen to leave a fresh entry with the text kept, yet move inside an edited
// one.
TEST(LineEdit, KeyTable) {
  const KeyCase cases[] = {
      {"tab from 3",
       true,
       "abcdefghij",
       3,
       {Key::kTab},
       "abcdefghij",
       8,
       Outcome::kContinue,
       false},
      {"tab stops at end",
       true,
       "abcdefghij",
       9,
       {Key::kTab},
       "abcdefghij",
       10,
       Outcome::kContinue,
       false},
      {"back-tab from 8",
       true,
       "abcdefghij",
       8,
       {Key::kBackTab},
       "abcdefghij",
       0,
       Outcome::kContinue,
       false},
      {"back-tab from 9",
       true,
       "abcdefghij",
       9,
       {Key::kBackTab},
       "abcdefghij",
       8,
       Outcome::kContinue,
       false},
      {"left at 0 beeps", true, "ab", 0, {Key::kLeft}, "ab", 0, Outcome::kContinue, true},
      {"right at end beeps", true, "ab", 2, {Key::kRight}, "ab", 2, Outcome::kContinue, true},
      {"insert in middle", true, "ac", 1, {'b'}, "abc", 2, Outcome::kContinue, false},
      {"line feed refused", true, "ac", 1, {'\n'}, "ac", 1, Outcome::kContinue, true},
      {"carriage return refused", false, "", 0, {'a', '\r'}, "a", 1, Outcome::kContinue, true},
      {"backspace", true, "abc", 2, {Key::kBackspace}, "ac", 1, Outcome::kContinue, false},
      {"backspace at 0", true, "abc", 0, {Key::kBackspace}, "abc", 0, Outcome::kContinue, false},
      {"delete at cursor", true, "abc", 1, {Key::kDelete}, "ac", 1, Outcome::kContinue, false},
      {"delete at end", true, "abc", 3, {Key::kDelete}, "abc", 3, Outcome::kContinue, false},
      {"fresh down leaves",
       false,
       "",
       0,
       {'1', '2', Key::kDown},
       "12",
       2,
       Outcome::kAcceptPending,
       false},
      {"fresh left leaves",
       false,
       "",
       0,
       {'x', Key::kLeft},
       "x",
       1,
       Outcome::kAcceptPending,
       false},
      {"edit down goes to end", true, "12", 0, {Key::kDown}, "12", 2, Outcome::kContinue, false},
      {"edit up goes home", true, "12", 2, {Key::kUp}, "12", 0, Outcome::kContinue, false},
      {"enter accepts", true, "12", 0, {Key::kEnter}, "12", 0, Outcome::kAccept, false},
      {"cancel beeps", false, "", 0, {'a', Key::kCancel}, "a", 1, Outcome::kCancel, true},
      {"edit key", false, "", 0, {Key::kEdit}, "", 0, Outcome::kEditKey, false},
      {"escape beeps", true, "a", 1, {Key::kEscape}, "a", 1, Outcome::kContinue, true},
      {"insert key beeps", true, "a", 1, {Key::kInsert}, "a", 1, Outcome::kContinue, true},
      {"redraw beeps", false, "", 0, {Key::kRedraw}, "", 0, Outcome::kContinue, true},
      {"f9 beeps", false, "", 0, {Key::kF9}, "", 0, Outcome::kContinue, true},
  };
  for (const auto& c : cases) {
    // The buffer has room to spare, so a beep in the table comes from the key and not from a full
    // buffer.
    TextBuffer text(200, c.text);
    // The position must be set before the editor is built, because the constructor copies it as
    // the starting cursor.
    text.set_pos(static_cast<std::size_t>(c.cursor));
    LineEdit e(text, 20, c.edit);
    bool beep = false;
    Outcome out = Outcome::kContinue;
    // Each call resets the beep first, so an earlier key's beep would not show up in the check
    // below.
    for (int k : c.keys) out = e.key(k, beep);
    EXPECT_EQ(text.str(), c.want_text) << c.name;
    EXPECT_EQ(e.cursor(), c.want_cursor) << c.name;
    EXPECT_EQ(out, c.last) << c.name;
    EXPECT_EQ(beep, c.beep) << c.name;
  }
}

// The first part fills a buffer of 3, so "d" is refused with a beep and the text is unchanged.
TEST(LineEdit, FullBufferBeepsAndSmallBuffersNeverScrollNegative) {
  TextBuffer text(3, "abc");
  text.set_pos(3);
  LineEdit e(text, 10, true);
  bool beep = false;
  e.key('d', beep);
  EXPECT_TRUE(beep);
  EXPECT_EQ(text.str(), "abc");
  // A jump in a buffer narrower than the window keeps the start in view.
  TextBuffer small(4, "abcd");
  small.set_pos(4);
  LineEdit s(small, 2, true);
  s.keep_cursor_visible();
  // Centring wants 4 - 1 = 3, and the limit is 4 - 2 + 1 = 3 as well.
  EXPECT_EQ(s.first_visible(), 3);
  TextBuffer tiny(5, "abcde");
  tiny.set_pos(5);
  LineEdit t(tiny, 50, true);
  t.keep_cursor_visible();
  // A cursor at 5 already lies inside 50 columns, so nothing scrolls.
  EXPECT_EQ(t.first_visible(), 0);
}

}  // namespace
}  // namespace calvox
