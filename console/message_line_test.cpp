/*
 * Tests the message catalogue on its own, and the message line against a scripted keyboard and a
 * headless screen. The message line tests start with play(), which builds backend, screen,
 * keyboard and line on a key script, and then compare row 1, beeps and host callbacks. Whether a
 * call took a key shows in the number of keys left in the script.
 */
#include "console/message_line.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/test_hosts.h"

namespace calvox {
namespace {

// Samples both ends of the catalogue and the numbers just outside. Numbers and texts are written
// out, so renumbering one of these messages or altering its text fails here even where the
// compile-time checks still hold.
TEST(Messages, CatalogueTexts) {
  EXPECT_EQ(message_text(0), "");
  EXPECT_EQ(message_text(1), "Parser error; type ? for Help");
  EXPECT_EQ(message_text(20), "");
  EXPECT_EQ(message_text(22), "Out of memory");
  EXPECT_EQ(message_text(40), " ?");
  EXPECT_EQ(message_text(63), "For Help, type ? or press F1");
  EXPECT_EQ(message_text(81), "Press \x11\xC4\xD9 to save file, F2 to cancel command");
  EXPECT_EQ(message_text(84), "Status option:  Cancel");
  EXPECT_EQ(message_text(105), "Quit the Calvox program?");
  EXPECT_EQ(message_text(106), "Invalid configuration file");
  EXPECT_EQ(message_text(107), "Iteration limit reached");
  EXPECT_EQ(message_text(115), "Solved by iteration on ");
  EXPECT_EQ(message_text(kMessageCount + 1), "");
  EXPECT_EQ(message_text(-1), "");
  EXPECT_EQ(message_text(Msg::kInvalidNumericValue), "Invalid numeric value");
  EXPECT_EQ(Msg::kInvalidNumericValue, 60);
}

// Builds the expected list from the count alone, 1 to 119 without 20 and so 118 numbers,
// independently of how the catalogue derives its own.
TEST(Messages, NumbersWithTextsAreEveryNumberButTwenty) {
  std::vector<int> expected;
  for (int n = 1; n <= kMessageCount; ++n)
    if (n != Msg::kUnused20) expected.push_back(n);
  const std::span<const int> numbers = message_numbers();
  EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), expected);
  for (int n : numbers) EXPECT_FALSE(message_text(n).empty()) << n;
}

TEST(Messages, ReferencesAndAppending) {
  // Capacity 12 with one character in it leaves room for eleven, so "Invalid numeric value" is cut
  // after "Invalid num".
  TextBuffer buf(12, "x");
  append_text(buf, message_ref(Msg::kNone));
  EXPECT_EQ(buf.str(), "x") << "message 0 is the null text";
  EXPECT_TRUE(message_ref(Msg::kNone).is_null());
  EXPECT_FALSE(message_ref(Msg::kNone));

  TextRef ref = message_ref(Msg::kInvalidNumericValue);
  EXPECT_TRUE(ref.is_message());
  EXPECT_EQ(ref.number(), 60);
  append_text(buf, ref);
  EXPECT_EQ(buf.str(), "xInvalid num") << "appending stops at the capacity";

  append_text(buf, TextRef());
  set_to_message(buf, Msg::kLoading);
  EXPECT_EQ(buf.str(), "Loading ");
  append_text(buf, "m.qv");
  EXPECT_EQ(buf.str(), "Loading m.qv");
  EXPECT_EQ(TextRef("lit").number(), 0);
}

class MessageLineTest : public ::testing::Test {
 protected:
  // The order matters: objects are built on references to earlier ones, and members are destroyed
  // in reverse, so the line goes before the keyboard and screen it refers to.
  std::atomic<int> flag{0};
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<MessageLine> line;
  testing::TestMessageHost host;

  // Must run before a test uses the line, since the four pointers are null until then. Host
  // callbacks can still be set afterwards, as the line keeps a pointer to host.
  void play(std::string_view script) {
    backend = std::make_unique<HeadlessBackend>(parse_key_script(script).items, nullptr, nullptr,
                                                false, flag);
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    line = std::make_unique<MessageLine>(*screen, *keyboard);
    line->host = &host;
    screen->clear();
  }
  std::string row1() {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(screen->cell(c, 1).ch);
    return s;
  }
  // Takes at most 80 characters, since the unsigned 80 - s.size() would wrap for a longer text.
  // The 28-character help hint gets 52 blanks.
  std::string pad(std::string s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(MessageLineTest, ShowInfoWritesTheWholeRowWithoutWaiting) {
  play("a");
  line->show_info_message(Msg::kHelpHint);
  EXPECT_EQ(row1(), pad("For Help, type ? or press F1"));
  EXPECT_EQ(screen->cell(0, 1).attr, 0x17);
  EXPECT_EQ(screen->cell(79, 1).attr, 0x17);
  EXPECT_EQ(backend->keys_left(), 1u);
  EXPECT_EQ(backend->beeps(), "");

  line->show_info(TextRef());
  EXPECT_EQ(row1(), pad(""));
  EXPECT_EQ(screen->cell(0, 1).attr, 0x07) << "an empty text is written in attribute 7";

  const std::string long_text(100, 'z');
  line->show_info(std::string_view(long_text));
  EXPECT_EQ(row1(), std::string(80, 'z')) << "cut at 80 characters";
  line->clear();
  EXPECT_EQ(row1(), pad(""));
}

TEST_F(MessageLineTest, ANoticeOutlivesTheNextClearingOnly) {
  play("a");
  line->show_notice(std::string_view("Solved by iteration on w"), Msg::kSolvedByIteration);
  EXPECT_TRUE(line->notice_shown());
  EXPECT_EQ(line->shown_message(), Msg::kSolvedByIteration) << "help explains it";
  EXPECT_EQ(backend->beeps(), "");
  EXPECT_EQ(backend->keys_left(), 1u) << "no wait for a key";
  line->clear();  // the main loop's, before it reads the next key
  EXPECT_EQ(row1(), pad("Solved by iteration on w"));
  EXPECT_FALSE(line->notice_shown());
  line->clear();
  EXPECT_EQ(row1(), pad(""));
  // Anything written over a notice ends it.
  line->show_notice(std::string_view("note"), Msg::kSolvedByIteration);
  line->show_info_message(Msg::kDirectSolver);
  EXPECT_FALSE(line->notice_shown());
  line->clear();
  EXPECT_EQ(row1(), pad(""));
}

TEST_F(MessageLineTest, ErrorWaitsForAKeyThatStaysPending) {
  // Two keys: Down ends the wait, and x stays in the script to show that read_key_event() hands
  // over the pending Down instead of fetching another key.
  play("<Down>x");
  int cursor_placed = 0;
  host.cursor = [&] { ++cursor_placed; };
  EXPECT_EQ(line->show_error_message(Msg::kInvalidNumericValue), kSpecial);
  EXPECT_EQ(row1(), pad("Invalid numeric value"));
  EXPECT_EQ(screen->cell(0, 1).attr, 0x47);
  EXPECT_EQ(backend->beeps(), "H");
  EXPECT_EQ(cursor_placed, 1);
  // The acknowledging key is the next command: still pending, shown number cleared.
  EXPECT_TRUE(keyboard->pending());
  EXPECT_EQ(keyboard->read_key_event(), kSpecial);
  EXPECT_EQ(keyboard->last_key(), Key::kDown);
  EXPECT_EQ(line->shown_message(), 0);
  EXPECT_EQ(backend->keys_left(), 1u);
}

TEST_F(MessageLineTest, HelpOnAnErrorSeesItsNumber) {
  // F1 runs the help callback inside the wait without ending it; the a does that. The callback
  // records 60 only because show_error() sets the number before it waits.
  play("<F1>a");
  std::vector<int> topics;
  keyboard->help = [&] { topics.push_back(line->shown_message()); };
  line->show_error(message_ref(Msg::kInvalidNumericValue));
  EXPECT_EQ(topics, std::vector<int>{60});
  EXPECT_EQ(row1(), pad("Invalid numeric value")) << "help leaves the error on the line";
  EXPECT_EQ(keyboard->last_char(), 'a');
}

TEST_F(MessageLineTest, LiteralErrorsKeepTheShownNumberAndLoadingKeepsTheCursor) {
  play("ab");
  int cursor_placed = 0;
  host.cursor = [&] { ++cursor_placed; };
  line->loading = true;
  line->set_shown_message(642);
  keyboard->help = [&] { ADD_FAILURE(); };
  line->show_error("File Does Not Exist");
  EXPECT_EQ(cursor_placed, 0);
  EXPECT_EQ(row1(), pad("File Does Not Exist"));
  EXPECT_EQ(keyboard->last_char(), 'a');
}

TEST_F(MessageLineTest, OutOfMemoryRedrawsTheStatusLineFirst) {
  play("a");
  // Each callback adds its letter, so "sc" proves that the status redraw came before show_error()
  // placed the cursor, and that each ran once.
  std::string order;
  host.status = [&] { order += 's'; };
  host.cursor = [&] { order += 'c'; };
  line->report_out_of_memory();
  EXPECT_EQ(order, "sc");
  EXPECT_EQ(row1(), pad("Out of memory"));
}

}  // namespace
}  // namespace calvox
