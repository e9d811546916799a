/*
 * These tests drive the help viewer with scripted keys and check what is on screen each time it
 * waits for one. A test installs a help file built from topic sources, makes the screen, keyboard
 * and viewer from a key script, then runs the viewer and looks at the recorded frames, the beeps
 * and the keys left over. Frame i is the screen on which key i of the script was read, so an
 * expected frame number follows from counting keys. The topic key and the related-topics layout
 * are plain functions and are tested first, without a screen. The install has to come before the
 * run, because the viewer looks for its file each time it opens.
 */
#include "console/help_viewer.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/headless_backend.h"
#include "console/help_test_file.h"
#include "console/key_script.h"

namespace calvox {
namespace {

using testing::build_help;
using testing::HelpImage;
using testing::TempDir;
using testing::TopicSource;

// The cases pin the order of precedence as well as the format: a shown message beats a running
// command, which beats the rule status, which beats the sheet and field letters. A running command
// with context 0 still gives "c0", and a rule status of 0 or below falls through to the letters.
// The last case shows the cut to 8 characters: "e123456789" becomes "e1234567".
TEST(HelpTopicKey, FromThePlace) {
  struct Case {
    HelpPlace place;
    std::string key;
  } cases[] = {
      {{.shown_message = 60}, "e60"},
      {{.shown_message = 602, .command_in_progress = true, .command_context = 410}, "e602"},
      {{.command_in_progress = true, .command_context = 419, .rule_status = 3}, "c419"},
      {{.command_in_progress = true}, "c0"},
      {{.rule_status = 3, .sheet_letter = 'r', .sheet_title = 'R', .field_letter = 's'}, "e703"},
      {{.rule_status = 0, .sheet_letter = 'r', .field_letter = 's'}, "prs"},
      {{.rule_status = -5, .sheet_letter = 'r', .field_letter = 's'}, "prs"},
      {{.sheet_letter = 'v', .sheet_title = 'V', .field_letter = 'i'}, "pvi"},
      {{.sheet_title = 'v', .field_letter = 's'}, "pvvs"},
      {{.sheet_title = 'd', .field_letter = 'n'}, "pddn"},
      {{.shown_message = 123456789}, "e1234567"},
  };
  for (const Case& c : cases) EXPECT_EQ(help_topic_key(c.place), c.key);
}

// The starts come from title lengths plus 3 columns of separator. "Beta" starts at 5 + 3 = 8.
// After 42 characters "xyz" starts at 45 and ends exactly at 48, so it still fits, while after 40
// characters "Sixsix" would end at 49 and moves to position 48.
TEST(RelatedArea, TitlesFillLinesOf48Columns) {
  const std::string t40(40, 'a'), t42(42, 'b'), t48(48, 'c');
  struct Case {
    std::vector<std::string_view> titles;
    std::vector<std::string> lines;  // trailing blanks dropped
    std::vector<int> starts;
  } cases[] = {
      {{}, {}, {}},
      {{"Alpha", "Beta"}, {"Alpha \xF9 Beta"}, {0, 8}},
      // The second title would end past the line: it starts the next line
      // and the separator is dropped.
      {{t40, "Sixsix"}, {t40, "Sixsix"}, {0, 48}},
      // Exactly up to the end of the line; the next title needs no separator.
      {{t42, "xyz", "Q"}, {t42 + " \xF9 xyz", "Q"}, {0, 45, 48}},
      {{t48, "B", "C"}, {t48, "B \xF9 C"}, {0, 48, 52}},
      // Three lines at most: the fourth title is left out.
      {{t48, t48, t48, "D"}, {t48, t48, t48}, {0, 48, 96}},
  };
  for (const Case& c : cases) {
    RelatedArea area = lay_out_related(c.titles);
    ASSERT_EQ(area.lines(), static_cast<int>(c.lines.size()));
    // The text must be padded to whole lines, because lines() divides its size by 48 and a short
    // last line would not be counted.
    ASSERT_EQ(area.text.size(), c.lines.size() * 48);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string line = area.text.substr(i * 48, 48);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      EXPECT_EQ(line, c.lines[i]);
    }
    std::vector<int> starts;
    for (const RelatedArea::Place& p : area.places) starts.push_back(p.start);
    EXPECT_EQ(starts, c.starts);
    // This goes over the places and not the titles, since a title that does not fit has no place.
    // Places keep the order of the titles, so the same index serves both.
    for (std::size_t i = 0; i < area.places.size(); ++i)
      EXPECT_EQ(area.places[i].length, static_cast<int>(c.titles[i].size()));
  }
}

// Keeps the screen as it was each time the program waited for a key.
class RecordingBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // The image is copied, so a later change to the screen leaves the recorded frame as it was.
  void present(const ScreenImage& image) override {
    HeadlessBackend::present(image);
    frames.push_back(image);
  }
  std::vector<ScreenImage> frames;
};

// The viewer holds a reference to this object, so a test can change place between runs and the
// next opening sees it.
struct FixedContext final : HelpContext {
  HelpPlace place;
  HelpPlace help_place() override { return place; }
};

// The characters of a row from column `col`, trailing blanks dropped.
std::string text(const ScreenImage& image, int row, int col = 30, int width = 49) {
  // With the default columns this reads 30 to 78, the inside of the window without its borders and
  // the blank column 29. Codes are taken over unchanged, so the separator compares equal to
  // "\xF9".
  std::string out;
  for (int c = col; c < col + width && c < kScreenCols; ++c)
    out += static_cast<char>(image.cells[row][c].ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Numbering starts at 1: lines("a", 3) gives a1, a2, a3, so a line's text tells its place in the
// section.
std::vector<std::string> lines(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The attributes of plain window text, of the key hints and "(More)", and of the highlight bar.
// The bar's value is the plain one with its two hex digits swapped.
constexpr std::uint8_t kMenu = 0x17, kHintKey = 0x1E, kBarred = 0x71;

// Member order matters: the keyboard is built on the screen and the backend, and the viewer holds
// references to the screen, the keyboard, the file services and the context. Members are destroyed
// in reverse order, so the viewer goes first. The flag is shared by the backend, the keyboard and
// the file services and is declared before them.
class HelpViewerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::atomic<int> flag{0};
  std::unique_ptr<RecordingBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  FileServices files{&flag};
  FixedContext context;
  std::unique_ptr<HelpViewer> viewer;
  // Empty until a test installs a file, which makes locate report that there is none.
  std::optional<std::string> path;

  // X with two related topics, Y with one, Z without; the reserved topics.
  static std::vector<TopicSource> topics() {
    return {
        {{"!help"}, "Using help", {{"How to use help."}}},
        {{"/unknown"}, "No help", {{"Nothing here."}}},
        {{"e60"}, "Topic X", {{"X text."}}, {{"c419", ""}, {"pvi", ""}}},
        {{"c419"}, "Topic Y", {{"Y text."}}, {{"e60", ""}}},
        {{"pvi"}, "Topic Z", {{"Z text."}}},
    };
  }

  void install(const HelpImage& image) { path = dir.write("CALVOX.HLP", image.bytes); }
  void install(const std::vector<TopicSource>& t) { install(build_help(t)); }

  // Makes the screen, the keyboard and the viewer with a key script.
  void keys(std::string_view script) {
    KeyScript parsed = parse_key_script(script);
    // A fatal assertion in a helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(parsed.error, "");
    // A fresh backend starts with no frames and no beeps, and a fresh viewer forgets the index
    // position. Tests about what is kept between visits therefore call keys() once and open help
    // several times.
    backend = std::make_unique<RecordingBackend>(parsed.items, nullptr, nullptr, true, flag);
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    viewer = std::make_unique<HelpViewer>(*screen, *keyboard, files, context);
    // The path is read when help opens, not here, so a file installed after keys() is still found.
    viewer->locate = [this] { return path; };
  }
  // Opens help about message n; returns the number of the run's first frame.
  std::size_t open_help(int message) {
    // Taken before the run, because frames of earlier openings stay in the same list.
    std::size_t first = frames().size();
    // Only the message changes; the other parts of the place stay as the test left them, and they
    // count only when the message is 0.
    context.place.shown_message = message;
    viewer->run();
    return first;
  }
  // Runs the viewer on the keys; frame(i) is the screen when key i was read.
  void run(std::string_view script, int message = 60) {
    keys(script);
    open_help(message);
  }
  const std::vector<ScreenImage>& frames() const { return backend->frames; }
  // A frame that was never reached throws here and fails the test. The reference lasts only until
  // another frame is recorded or keys() replaces the backend.
  const ScreenImage& frame(std::size_t i) const { return backend->frames.at(i); }
  const ScreenImage& last() const { return backend->frames.back(); }
  std::string beeps() const { return backend->beeps(); }
};

TEST_F(HelpViewerTest, DrawsTheWindowWithKeyHintsTextAndRelatedTopics) {
  install(topics());
  run("");
  const ScreenImage& s = frame(0);
  EXPECT_EQ(s.cells[0][28].ch, 218);
  EXPECT_EQ(s.cells[0][29].ch, 196);
  EXPECT_EQ(s.cells[0][79].ch, 191);
  EXPECT_EQ(s.cells[24][28].ch, 192);
  EXPECT_EQ(s.cells[24][79].ch, 217);
  EXPECT_EQ(s.cells[12][28].ch, 179);
  EXPECT_EQ(s.cells[12][79].ch, 179);
  EXPECT_EQ(s.cells[2][28].ch, 195);
  EXPECT_EQ(s.cells[2][79].ch, 180);
  EXPECT_EQ(s.cells[0][27].ch, ' ') << "left of the window nothing changes";
  EXPECT_EQ(s.cells[0][27].attr, 0x07);

  // The hints are 44 characters long from column 31, which is the range the attribute loop below
  // covers.
  EXPECT_EQ(text(s, 1, 31, 48), "PgDn   PgUp   Last topic   Index   F1   Quit");
  std::string hint_attrs;
  for (int c = 31; c < 31 + 44; ++c) hint_attrs += s.cells[1][c].attr == kHintKey ? 'K' : '-';
  EXPECT_EQ(hint_attrs, "KKKKKKKKKKKKKKK------------K-------KKKKKK---");

  EXPECT_EQ(text(s, 3), "X text.");
  EXPECT_EQ(s.cells[3][29].ch, ' ');
  EXPECT_EQ(s.cells[3][30].attr, kMenu);
  EXPECT_EQ(text(s, 4), "");
  // With one line of related topics the heading takes row 22 and the titles row 23, so "(More)"
  // would stand on row 21 and not on row 23.
  EXPECT_EQ(text(s, 21, 72, 6), "") << "no (More): the topic fits";

  // Related topics: a heading row and one line above the bottom border.
  EXPECT_EQ(s.cells[22][28].ch, 198);
  EXPECT_EQ(s.cells[22][79].ch, 181);
  EXPECT_EQ(text(s, 22, 29, 50),
            std::string(17, '\xCD') + " Related Topics " + std::string(17, '\xCD'));
  EXPECT_EQ(text(s, 23), "Topic Y \xF9 Topic Z");
  // The first link carries the highlight bar.
  EXPECT_EQ(s.cells[23][30].attr, kBarred);
  EXPECT_EQ(s.cells[23][36].attr, kBarred);
  EXPECT_EQ(s.cells[23][37].attr, kMenu);
}

TEST_F(HelpViewerTest, RestoresTheScreenUnderTheWindowExactly) {
  install(topics());
  keys("<Right><Enter>IQ");
  // Cells next to each other get different characters, so a window restored one column or row off
  // would show up in the comparison.
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      screen->put_char(c, r, static_cast<std::uint8_t>('A' + (r + c) % 26),
                       static_cast<std::uint8_t>(r * 7 + c));
  screen->set_bar(40, 5, 10);
  screen->show_bar();
  screen->set_write_pos(50, 7);
  screen->show_cursor();
  // The write position is moved after the cursor has been shown at column 50, row 7. The two now
  // differ, and the test can tell that each is restored by itself.
  screen->set_write_pos(3, 4);
  const ScreenImage before = screen->image();
  const Bar bar = screen->bar();
  context.place.shown_message = 60;
  viewer->run();
  // One frame for each of the four keys; Q closes help and the viewer waits for nothing more.
  EXPECT_EQ(frames().size(), 4u);
  EXPECT_EQ(text(frame(3), 3), "No help") << "the index was open";
  EXPECT_TRUE(screen->image().cells == before.cells);
  EXPECT_EQ(screen->bar(), bar);
  EXPECT_EQ(screen->image().cursor_col, 50);
  EXPECT_EQ(screen->image().cursor_row, 7);
  EXPECT_EQ(screen->write_col(), 3);
  EXPECT_EQ(screen->write_row(), 4);
  EXPECT_EQ(frame(0).cursor_row, kCursorOffRow) << "no hardware cursor inside help";
}

TEST_F(HelpViewerTest, ChoosesTheTopicFromThePlaceAndFallsBackToUnknown) {
  install(topics());
  run("", 0);
  EXPECT_EQ(text(last(), 3), "Nothing here.") << "key p: no such topic";
  context.place = {.command_in_progress = true, .command_context = 419};
  run("", 0);
  EXPECT_EQ(text(last(), 3), "Y text.");
  context.place = {.sheet_letter = 'v', .field_letter = 'i'};
  run("", 0);
  EXPECT_EQ(text(last(), 3), "Z text.");
  // The place still holds the letters that led to topic Z, but a shown message goes first, so the
  // key is "e61". It must fall back to the unknown topic and not settle on a neighbouring key.
  run("", 61);  // sorts between e60 and pvi
  EXPECT_EQ(text(last(), 3), "Nothing here.");
}

TEST_F(HelpViewerTest, RelatedTopicsAreChosenWithLeftAndRightAndFollowedWithEnter) {
  install(topics());
  run("<Right><Right><Left><Enter><Right><Left><Enter>");
  EXPECT_EQ(frame(1).cells[23][30].attr, kMenu);
  // Topic Z starts at column 30 + 7 + 3 = 40.
  EXPECT_EQ(frame(1).cells[23][40].attr, kBarred) << "Topic Z, after the separator";
  EXPECT_EQ(frame(2).cells[23][30].attr, kBarred) << "wraps to the first";
  EXPECT_EQ(frame(3).cells[23][40].attr, kBarred) << "wraps to the last";
  EXPECT_EQ(text(frame(4), 3), "Z text.");
  EXPECT_EQ(text(frame(4), 23), "") << "Z has no related topics";
  // The three tones come from the last three keys, pressed in topic Z. The earlier Right and Left
  // only wrapped around.
  EXPECT_EQ(beeps(), "LLL") << "Right and Left need two links, Enter one";
}

TEST_F(HelpViewerTest, LastTopicAlternatesBetweenTwoTopics) {
  install(topics());
  // L at once shows the same topic; Enter goes X -> Y; L, L: X, Y; help on
  // help leaves the last topic alone.
  run("L<Enter>LL?L");
  std::vector<std::string> shown;
  for (const ScreenImage& f : frames()) shown.push_back(text(f, 3));
  std::vector<std::string> want = {"X text.", "X text.",          "Y text.", "X text.",
                                   "Y text.", "How to use help.", "X text."};
  // L swaps the current and the last topic. After Enter the pair is Y and X, L makes it X and Y,
  // and the next L makes it Y and X again. Help on help shows its own text but leaves X as the
  // last topic, so the final L returns to X and not to Y.
  EXPECT_EQ(shown, want);
  EXPECT_EQ(beeps(), "");
}

TEST_F(HelpViewerTest, PagesThroughSectionsAndBack) {
  std::vector<TopicSource> t = topics();
  t.push_back({{"e1"}, "Long", {lines("a", 15), lines("b", 10), lines("c", 3)}});
  install(t);
  run("<PgDn><PgDn><PgUp><PgUp> ", 1);
  const ScreenImage& first = frame(0);
  // Text rows are 3 to 22, twenty in all. The 15 lines of the first section leave room for 5 of
  // the second, so a page can end inside a section and the next one goes on at b6.
  EXPECT_EQ(text(first, 3), "a1");
  EXPECT_EQ(text(first, 17), "a15");
  EXPECT_EQ(text(first, 18), "b1");
  EXPECT_EQ(text(first, 22), "b5");
  EXPECT_EQ(text(first, 23, 30, 42), "");
  EXPECT_EQ(text(first, 23, 72, 6), "(More)");
  EXPECT_EQ(first.cells[23][72].attr, kHintKey);
  const ScreenImage& second = frame(1);
  EXPECT_EQ(text(second, 3), "b6");
  EXPECT_EQ(text(second, 7), "b10");
  EXPECT_EQ(text(second, 8), "c1");
  EXPECT_EQ(text(second, 10), "c3");
  // Rows below the end of the text must be blank, or lines of the page before would remain.
  for (int r = 11; r <= 23; ++r) EXPECT_EQ(text(second, r, 30, 49), "") << r;
  EXPECT_TRUE(frame(2).cells == second.cells) << "PgDn at the end: low beep";
  EXPECT_EQ(text(frame(3), 3), "a1") << "PgUp: the page before";
  EXPECT_EQ(text(frame(3), 23, 72, 6), "(More)");
  EXPECT_TRUE(frame(4).cells == frame(3).cells) << "PgUp on the first page: low beep";
  EXPECT_EQ(text(frame(5), 3), "b6") << "space pages on";
  EXPECT_EQ(beeps(), "LL");
}

// When exactly one line is left after the text rows are full, it goes on the row of "(More)",
// since nothing follows it. So 21 lines fit on one page, but 22 lines give 20 and then 2.
TEST_F(HelpViewerTest, TheLastSectionMayUseTheMoreRow) {
  std::vector<TopicSource> t = topics();
  t.push_back({{"e1"}, "21", {lines("a", 21)}});
  t.push_back({{"e2"}, "22", {lines("b", 22)}});
  t.push_back({{"e3"}, "Related", {lines("c", 19)}, {{"e1", ""}}});
  install(t);
  run("<PgDn>", 1);
  EXPECT_EQ(text(frame(0), 23), "a21");
  EXPECT_EQ(beeps(), "L") << "no more text";
  run("<PgDn>", 2);
  EXPECT_EQ(text(frame(0), 22), "b20");
  EXPECT_EQ(text(frame(0), 23, 72, 6), "(More)");
  EXPECT_EQ(text(frame(1), 3), "b21");
  EXPECT_EQ(text(frame(1), 4), "b22");
  // With one line of related topics: 18 text rows, the 19th on the (More) row.
  run("", 3);
  EXPECT_EQ(text(frame(0), 20), "c18");
  EXPECT_EQ(text(frame(0), 21), "c19");
  EXPECT_EQ(text(frame(0), 23), "21");
  // One more line makes 20 for 18 text rows. Two lines would be left over, so "(More)" comes back
  // and c19 moves to the next page.
  t.back().sections[0].push_back("c20");
  install(t);
  run("", 3);
  EXPECT_EQ(text(frame(0), 20), "c18");
  EXPECT_EQ(text(frame(0), 21, 72, 6), "(More)");
}

// 45 entries make two full index pages and a third with five lines, Entry 40 to Entry 44.
class HelpIndexTest : public HelpViewerTest {
 protected:
  // 45 entries, "Entry 00" to "Entry 44" (the reserved topics first).
  void SetUp() override {
    std::vector<TopicSource> t;
    for (int i = 0; i < 45; ++i) {
      // The leading zero keeps the titles in number order when they are compared as text.
      std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      std::string key = i == 0 ? "!help" : i == 1 ? "/unknown" : "e" + std::to_string(i);
      t.push_back({{key}, "Entry " + n, {{"Text " + n}}});
    }
    install(t);
  }
  // The index line that carries the bar ("" when none).
  static std::string selected(const ScreenImage& s) {
    // Rows 3 to 22 hold the twenty lines of an index page. The bar starts at column 30, so that
    // one cell tells whether a line carries it.
    for (int r = 3; r <= 22; ++r)
      if (s.cells[r][30].attr == kBarred) return text(s, r);
    return "";
  }
};

TEST_F(HelpIndexTest, PagesOfTwentyWithTheSelection) {
  run("I<Down><Down><PgDn><End><PgDn><Down><Up><Up><Up><Up><Up><Home><Up><PgUp><End><PgUp>"
      "<PgUp><Right>",
      2);
  const ScreenImage& index = frame(1);
  EXPECT_EQ(text(index, 3), "Entry 00");
  EXPECT_EQ(text(index, 22), "Entry 19");
  EXPECT_EQ(text(index, 23, 72, 6), "(More)");
  EXPECT_EQ(selected(index), "Entry 00");
  EXPECT_EQ(index.cells[3][38].attr, kMenu) << "the bar is as wide as the title";
  std::vector<std::string> want = {
      "",         "Entry 00", "Entry 01", "Entry 02",  // I, Down, Down
      "Entry 22",                                      // PgDn keeps the row
      "Entry 44",                                      // End: the last line
      "Entry 44", "Entry 44",                          // PgDn at the end; Down beeps
      "Entry 43", "Entry 42", "Entry 41", "Entry 40",  // Up
      "Entry 39",                                      // Up from the first line
      "Entry 00", "Entry 00",                          // Home; Up beeps
      "Entry 00",                                      // PgUp on the first page
      "Entry 44", "Entry 24", "Entry 04", "Entry 04",  // End, PgUp, PgUp; Right beeps
  };
  std::vector<std::string> got;
  for (const ScreenImage& f : frames()) got.push_back(selected(f));
  // PgDn and PgUp keep the row within the page: 02 goes to 22, and 44 goes to 24 and then 04. The
  // first entry is empty because frame 0 still shows the topic.
  EXPECT_EQ(got, want);
  EXPECT_EQ(text(frame(5), 3), "Entry 40");
  EXPECT_EQ(text(frame(5), 8), "");
  EXPECT_EQ(text(frame(5), 23, 72, 6), "") << "last page: no (More)";
  // The tones belong to Down on Entry 44, Up on Entry 00 and Right. PgDn on the last page and PgUp
  // on the first are silent.
  EXPECT_EQ(beeps(), "LLL");
}

TEST_F(HelpIndexTest, DownAndUpCrossPages) {
  std::string downs;
  for (int i = 0; i < 19; ++i) downs += "<Down>";
  run("I" + downs + "<Down><Up>", 2);
  // Frame 0 is the topic and frame 1 the index on Entry 00, so frame 20 comes after all 19 Downs.
  EXPECT_EQ(selected(frame(20)), "Entry 19");
  EXPECT_EQ(selected(frame(21)), "Entry 20") << "past the last line: the next page's first";
  EXPECT_EQ(text(frame(21), 3), "Entry 20");
  EXPECT_EQ(selected(frame(22)), "Entry 19") << "above the first line: the page before's last";
  EXPECT_EQ(text(frame(22), 3), "Entry 00");
  EXPECT_EQ(beeps(), "");
}

TEST_F(HelpIndexTest, EnterFollowsALineAndTheIndexReopensWhereItWasLeft) {
  // One script serves three openings of the same viewer, each ended by Q except the last. The
  // position in the index lives in the viewer, so a new viewer would start at Entry 00 again.
  keys(
      "I<PgDn><Down><Down><Down><Down><Enter>Q"
      "I<Down><Down>Q"
      "I");
  open_help(2);
  // PgDn leads to Entry 20 and four Downs to Entry 24. The last frame is the one on which Q was
  // read, so it shows the followed topic.
  EXPECT_EQ(text(last(), 3), "Text 24");
  // Frame second is the topic help opened on; the index comes one frame later.
  std::size_t second = open_help(2);
  EXPECT_EQ(text(frame(second + 1), 3), "Entry 20") << "the page of the last visit";
  EXPECT_EQ(selected(frame(second + 1)), "Entry 24") << "and its line";
  open_help(2);
  EXPECT_EQ(selected(last()), "Entry 26");
}

TEST_F(HelpViewerTest, KeysWithoutMeaningGiveTheLowTone) {
  install(topics());
  // Home, End, Down and Up work in the index only, and PgUp beeps because this is the first page.
  run("<Esc><PgUp><Home><End><Down><Up><Ctrl-2>z<F10><Tab>");
  EXPECT_EQ(beeps(), "LLLLLLLLLL");
  EXPECT_EQ(frames().size(), 11u) << "none of them left help";
}

TEST_F(HelpViewerTest, OnlyQuitF2AndTheBreakKeyClose) {
  install(topics());
  for (std::string_view close : {"Q", "q", "<F2>", "<Break>"}) {
    // The extra x must stay unread, which proves that the key before it closed help.
    run(std::string(close) + "x");
    EXPECT_EQ(backend->keys_left(), 1u) << close;
    EXPECT_EQ(flag.load(), 0) << "the break was acknowledged";
    EXPECT_EQ(beeps(), "");
  }
}

TEST_F(HelpViewerTest, HelpKeyInsideShowsHelpOnHelp) {
  install(topics());
  run("<F1>?");
  EXPECT_EQ(text(frame(1), 3), "How to use help.");
  EXPECT_EQ(text(frame(2), 3), "How to use help.");
}

TEST_F(HelpViewerTest, MissingFileShowsMessage85UntilAKey) {
  keys("xy");
  // Row 1 gets some text first, because the message covers the whole row and has to put this back.
  screen->write_chars(0, 1, "row one", 0x17);
  const ScreenImage before = screen->image();
  viewer->run();
  EXPECT_EQ(text(frame(0), 1, 0, 80), "Help file not found; press any key to continue");
  EXPECT_EQ(frame(0).cells[1][0].attr, 0x47);
  EXPECT_EQ(frame(0).cells[1][79].attr, 0x47);
  EXPECT_EQ(frame(0).cells[0][28].ch, ' ') << "no window";
  EXPECT_TRUE(screen->image().cells == before.cells);
  EXPECT_EQ(backend->keys_left(), 1u) << "one key taken";
  EXPECT_EQ(beeps(), "");

  // Here a path is found but no file is there. It gives the same message as finding no path, and
  // the key left from the first run dismisses it.
  path = dir / "nothing-here.HLP";
  viewer->run();
  EXPECT_EQ(text(last(), 1, 0, 80), "Help file not found; press any key to continue");
}

TEST_F(HelpViewerTest, DamagedFilesGiveMessage87AfterTheWindowIsRemoved) {
  const std::string damaged = "Help file damaged or disk removed; press any key to continue";
  const HelpImage good = build_help(topics());
  // The image is passed by value and each case patches its own copy, so the good image stays whole
  // for the cases after it.
  auto expect_damaged = [&](HelpImage image, std::string_view script, const char* what) {
    install(image);
    keys(script);
    const ScreenImage before = screen->image();
    context.place.shown_message = 60;
    viewer->run();
    // The message comes after the window is removed, so its wait for a key is the last frame of
    // the run.
    const ScreenImage& shown = last();
    EXPECT_EQ(text(shown, 1, 0, 80), damaged) << what;
    EXPECT_EQ(shown.cells[0][28].ch, ' ') << what << ": the window is gone";
    EXPECT_TRUE(screen->image().cells == before.cells) << what;
  };

  HelpImage no_sections = good;
  testing::patch(no_sections, good.topic.at("e60"), "0");
  expect_damaged(no_sections, "", "a topic with 0 sections");

  HelpImage no_lines = good;
  testing::patch(no_lines, good.sections.at("e60")[0], "0");
  expect_damaged(no_lines, "", "a section with 0 lines");

  HelpImage far = good;
  // The offset of the first key ("!help") points past the end; "?" follows it.
  testing::patch(far, good.key_index + 7, testing::encode_number(262143));
  // Help opens on e60 as usual; the "?" is what sends the viewer to the patched "!help" entry.
  expect_damaged(far, "?", "an offset past the end");

  HelpImage far_link = good;
  // The search starts at the record of e60 to find the title in its list of related topics and not
  // an earlier one. Adding 9 skips the 7 characters and the CR LF, which leads to the target
  // offset.
  std::size_t link =
      far_link.bytes.find("Topic Y\r\n", static_cast<std::size_t>(good.topic.at("e60")));
  testing::patch(far_link, static_cast<long>(link + 9), testing::encode_number(200000));
  expect_damaged(far_link, "<Enter>", "a related topic past the end");

  // The file has neither e60 nor the fallback topic, and a failed fallback counts as damage.
  HelpImage no_unknown = build_help({{{"c1"}, "C", {{"c"}}}});
  expect_damaged(no_unknown, "", "no /unknown topic");

  HelpImage bad_index = good;
  testing::patch(bad_index, good.index_list, "x");
  expect_damaged(bad_index, "I", "an index count that is not a number");

  // Cut anywhere: the viewer opens or reports damage, and the screen always comes back.
  for (std::size_t n = 0; n < good.bytes.size(); n += 7) {
    HelpImage cut;
    cut.bytes = good.bytes.substr(0, n);
    install(cut);
    // The spare Q is there because a damage message uses up a key, at opening or after I,
    // depending on where the file was cut.
    keys("IQQ");
    const ScreenImage before = screen->image();
    viewer->run();
    EXPECT_TRUE(screen->image().cells == before.cells) << n;
    bool reported = false;
    for (const ScreenImage& f : frames()) reported |= text(f, 1, 0, 80) == damaged;
    // Losing only the last one or two bytes does no harm to this run; a shorter file must be
    // reported. All frames are searched, since the message can come at different keys.
    EXPECT_EQ(reported, n + 2 < good.bytes.size()) << n;
  }
}

TEST_F(HelpViewerTest, TheKeyEventLayerReadsOnAsIfHelpHadNotBeenOpened) {
  install(topics());
  keys("?<Down>Q<F1>Qx");
  // Here help opens from inside the key-event layer, where the other tests call the viewer
  // directly.
  keyboard->help = [this] { viewer->run(); };
  context.place.shown_message = 60;
  EXPECT_EQ(keyboard->read_key_event(), kCharacter);
  EXPECT_EQ(keyboard->last_char(), 'x');
  // The layer waits three times, for "?", F1 and x, and help waits three times, for Down and two
  // Qs. A single call reads through both openings and returns only the x.
  EXPECT_EQ(frames().size(), 6u);
  EXPECT_EQ(text(frame(1), 3), "X text.");
  EXPECT_EQ(text(frame(3), 3), "") << "closed";
  EXPECT_EQ(text(frame(4), 3), "X text.") << "F1 opens it again";
  EXPECT_EQ(beeps(), "L");
}

}  // namespace
}  // namespace calvox
