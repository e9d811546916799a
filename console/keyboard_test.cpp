/*
 * Tests key translation, the pending-event layer and the script parser, using scripts as the
 * source of keys. The fixture parses a script, feeds its items to a headless backend and puts a
 * screen and a keyboard on top, so most keyboard tests cover the parser as well. One break flag
 * belongs to each fixture and is shared by backend and keyboard, which keeps a break in one test
 * from reaching another.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/messages.h"

namespace calvox {
namespace {

// Calls the translation directly, before any remapping, so F1, F2 and F5 still come out as
// themselves here. The last rows cover extended keys without a code of their own, which become a
// space; scan 69 is the first value past F10.
TEST(TranslateKey, RawKeyTable) {
  struct Case {
    std::uint8_t ch, scan;
    int code;
  };
  const Case cases[] = {
      {'a', 0x1E, 'a'},
      {'?', 0x35, Key::kHelp},
      {17, 0x10, '?'},
      {5, 0x12, Key::kEdit},
      {8, 0x0E, Key::kBackspace},
      {9, 0x0F, Key::kTab},
      {12, 0x26, Key::kRedraw},
      {13, 0x1C, Key::kEnter},
      {27, 0x01, Key::kEscape},
      {3, 0x2E, 3},
      {1, 0x1E, 1},
      {0xE6, 0, 0xE6},
      {0, 0, Key::kCancel},
      {0, 3, Key::kCancel},
      {0, 15, Key::kBackTab},
      {0, 59, Key::kF1},
      {0, 60, Key::kF2},
      {0, 63, Key::kF5},
      {0, 68, Key::kF10},
      {0, 71, Key::kHome},
      {0, 72, Key::kUp},
      {0, 73, Key::kPgUp},
      {0, 75, Key::kLeft},
      {0, 77, Key::kRight},
      {0, 79, Key::kEnd},
      {0, 80, Key::kDown},
      {0, 81, Key::kPgDn},
      {0, 82, Key::kInsert},
      {0, 83, Key::kDelete},
      {0, kScanAltX, ' '},
      {0, kScanCtrlRight, ' '},
      {0, 69, ' '},
      {0, 133, ' '},
  };
  for (const Case& c : cases)
    EXPECT_EQ(translate_key(c.ch, c.scan), c.code) << int(c.ch) << "/" << int(c.scan);
}

// The keyboard refers to the screen and the backend, so it is declared last and destroyed first.
// The pointers are null until play has run.
class KeyboardTest : public ::testing::Test {
 protected:
  std::atomic<int> flag{0};
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  int ended = 0;

  // A failed ASSERT_EQ returns from this helper alone, not from the test that called it.
  void play(std::string_view script) {
    KeyScript parsed = parse_key_script(script);
    ASSERT_EQ(parsed.error, "");
    backend = std::make_unique<HeadlessBackend>(parsed.items, nullptr, nullptr, false, flag);
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    // The hook only counts and then returns, so a read past the end goes on to give Cancel.
    keyboard->on_end_of_input = [this] { ++ended; };
  }
  // The key codes of every event until the script ends.
  std::vector<int> events() {
    std::vector<int> out;
    // The script should end with a key other than Help: Help is followed by another read, which
    // would run past the end and add a Cancel.
    while (backend->keys_left() > 0) {
      keyboard->next_key();
      out.push_back(keyboard->last_key());
    }
    return out;
  }
};

// Twelve keys give ten events, because F1 and "?" go to the help hook and are not returned. F5 and
// Ctrl-E both arrive as Edit, F2 and Ctrl-2 both as Cancel, and Ctrl-Q as a plain "?".
TEST_F(KeyboardTest, KeyEventLayerRemapsFunctionKeysAndOpensHelpItself) {
  play("<F1>a?<F2><F5><Ctrl-E><Ctrl-Q><Alt-X><F3><F10><Ctrl-2><Esc>");
  int helps = 0;
  keyboard->help = [&] { ++helps; };
  std::vector<int> want = {'a', Key::kCancel, Key::kEdit, Key::kEdit,   '?',
                           ' ', Key::kF3,     Key::kF10,  Key::kCancel, Key::kEscape};
  EXPECT_EQ(events(), want);
  EXPECT_EQ(helps, 2);
  EXPECT_EQ(keyboard->last_special(), special_number(Key::kEscape));
}

TEST_F(KeyboardTest, PendingEventIsReturnedUntilConsumed) {
  play("x<Down>");
  EXPECT_EQ(keyboard->read_key_event(), kCharacter);
  EXPECT_EQ(keyboard->last_char(), 'x');
  EXPECT_EQ(keyboard->read_key_event(), kCharacter) << "still pending: nothing read";
  // Only the "x" has been taken from the script; Down is still waiting.
  EXPECT_EQ(backend->keys_left(), 1u);
  keyboard->consume();
  EXPECT_FALSE(keyboard->pending());
  EXPECT_EQ(keyboard->read_key_event(), kSpecial);
  EXPECT_EQ(keyboard->last_key(), Key::kDown);
  // A special key writes only the special number, so the earlier character stays.
  EXPECT_EQ(keyboard->last_char(), 'x') << "the last character is kept";
}

TEST_F(KeyboardTest, ReadingAnEventClearsTheShownMessage) {
  play("ab");
  keyboard->shown_message = Msg::kInvalidNumericValue;
  keyboard->read_key_event();
  EXPECT_EQ(keyboard->shown_message, 0);
}

// The "?" runs the hook inside the same call that goes on to return "a".
TEST_F(KeyboardTest, HelpSeesTheShownMessageBeforeItIsCleared) {
  play("?a");
  keyboard->shown_message = Msg::kInvalidNumericValue;
  int seen = -1;
  keyboard->help = [&] { seen = keyboard->shown_message; };
  keyboard->read_key_event();
  EXPECT_EQ(seen, Msg::kInvalidNumericValue);
  EXPECT_EQ(keyboard->last_char(), 'a');
}

// The "a" must still arrive after the break, although acknowledging the flag flushes type-ahead.
TEST_F(KeyboardTest, OneBreakIsOneCancelAndClearsTheFlag) {
  play("<Break>a");
  EXPECT_EQ(keyboard->read_key_event(), kSpecial);
  EXPECT_EQ(keyboard->last_key(), Key::kCancel);
  EXPECT_FALSE(keyboard->break_pending());
  EXPECT_EQ(keyboard->next_key(), kCharacter);
  EXPECT_EQ(keyboard->last_char(), 'a');
}

TEST_F(KeyboardTest, RawKeyWhileBreakIsSetGivesCancelWithoutReading) {
  play("a");
  flag = 1;
  EXPECT_TRUE(keyboard->break_pending());
  EXPECT_EQ(keyboard->raw_key(), Key::kCancel);
  EXPECT_TRUE(keyboard->break_pending()) << "raw key leaves the flag set";
  EXPECT_EQ(backend->keys_left(), 1u);
  EXPECT_TRUE(keyboard->acknowledge_break());
  // The first call cleared the flag, so the second finds nothing to take.
  EXPECT_FALSE(keyboard->acknowledge_break());
  EXPECT_EQ(keyboard->raw_key(), 'a');
}

TEST_F(KeyboardTest, EndOfInputCallsTheExitHook) {
  play("a");
  keyboard->next_key();
  // Reading the last key does not count as the end; the hook waits for the next read.
  EXPECT_EQ(ended, 0);
  keyboard->next_key();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(keyboard->last_key(), Key::kCancel) << "if the hook returns, the read gives Cancel";
}

TEST(KeyScript, ParsesCharactersAndNamedKeys) {
  struct Case {
    const char* script;
    std::vector<ScriptItem> items;
  };
  const ScriptItem a{ScriptItem::kKey, 'a'};
  // Unlike a typed character, which has scan byte 0, the named key carries a scan byte, and the
  // comparison includes it.
  const ScriptItem lt{ScriptItem::kKey, key_word('<', 0x33)};
  const ScriptItem enter{ScriptItem::kKey, key_word(13, 0x1C)};
  // Break and dump both have word 0 and differ only in kind. Line breaks produce no item, so the
  // second row gives just one key.
  const Case cases[] = {
      {"", {}},
      {"a\n\r\n", {a}},
      {"<lt><LT>", {lt, lt}},
      {"<enter><ENTER><Enter>", {enter, enter, enter}},
      {"<f1><F10>", {{ScriptItem::kKey, extended_key(59)}, {ScriptItem::kKey, extended_key(68)}}},
      {"<Ctrl-a><ctrl-Z>", {{ScriptItem::kKey, 1}, {ScriptItem::kKey, 26}}},
      {"<Break><dump>", {{ScriptItem::kBreak, 0}, {ScriptItem::kDump, 0}}},
      {"\xC3\xA9", {{ScriptItem::kKey, 0x82}}},  // UTF-8 e acute is code page 437 byte 82h
      {">", {{ScriptItem::kKey, '>'}}},
  };
  for (const Case& c : cases) {
    KeyScript s = parse_key_script(c.script);
    EXPECT_EQ(s.error, "") << c.script;
    EXPECT_EQ(s.items, c.items) << c.script;
  }
}

TEST(KeyScript, RejectsUnknownAndUnterminatedNames) {
  // The first five names are complete but unknown; the other three lack a ">" or meet a line break
  // or "<" before it. "abc<Enter" has already produced three items when it fails, so it checks
  // that they are dropped.
  for (const char* bad :
       {"<Foo>", "<F11>", "<F0>", "<Ctrl-1>", "<>", "abc<Enter", "<Up\n>", "<Up<Down>"}) {
    KeyScript s = parse_key_script(bad);
    EXPECT_NE(s.error, "") << bad;
    EXPECT_TRUE(s.items.empty()) << bad;
  }
  // The message keeps the name's spelling from the script, not the lowered form used for the
  // lookup.
  EXPECT_EQ(parse_key_script("x<Hmm>").error, "unknown key name <Hmm>");
  // A character outside code page 437 has no key; it must not become "?" (Help).
  KeyScript s = parse_key_script("a\u4E2Db");
  // The message must hold the whole UTF-8 character, not just its first byte.
  EXPECT_EQ(s.error, "no key types the character '\u4E2D'");
  EXPECT_TRUE(s.items.empty());
}

}  // namespace
}  // namespace calvox
