/*
 * Drives the line editor and the menus with scripted keystrokes and checks what a user would
 * notice: the text, the screen cells and attributes, the beeps and whether a key stays pending.
 * Tests call play() first, because it builds the backend, screen, keyboard, message line, editor
 * and menus they go on to use. Table-driven tests call it again for each case, so no case inherits
 * a pending key or a recorded beep. The fixture's flag and counter are not reset by it, and tests
 * set the flag where its starting value matters.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/menu.h"
#include "console/test_hosts.h"

namespace calvox {
namespace {

class EditorTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order of declaration, so the menus and the editor go before
  // the message line, keyboard, screen and backend they depend on.
  std::atomic<int> flag{0};
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<MessageLine> line;
  testing::TestEditingHost host;
  std::unique_ptr<LineEditor> editor;
  std::unique_ptr<Menus> menus;
  bool in_progress = true;
  int redraws = 0;

  void play(std::string_view script) {
    auto parsed = parse_key_script(script);
    ASSERT_EQ(parsed.error, "");
    backend = std::make_unique<HeadlessBackend>(parsed.items, nullptr, nullptr, false, flag);
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    line = std::make_unique<MessageLine>(*screen, *keyboard);
    editor = std::make_unique<LineEditor>(*screen, *keyboard, *line);
    editor->command_in_progress = &in_progress;
    host.row = [this] { ++redraws; };
    editor->host = &host;
    menus = std::make_unique<Menus>(*screen, *keyboard, *line);
    menus->host = &host;
    screen->clear();
  }
  // Reads n cells from column `from` and drops the trailing blanks, so an empty stretch compares
  // equal to "" and expected texts need no padding. Leading blanks stay.
  std::string row(int r, int from = 0, int n = 80) {
    std::string s;
    for (int c = from; c < from + n; ++c) s += static_cast<char>(screen->cell(c, r).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// Down ends a fresh entry instead of moving inside the text. The field is nine columns wide, so
// the command-in-progress flag, true at the start, must come back cleared.
TEST_F(EditorTest, FreshEntryEndsOnACursorKeyLeftPending) {
  play("12<Down>");
  TextBuffer text(200, "old");
  EXPECT_TRUE(editor->edit(TextRef(), false, text, 3, 5, 9));
  EXPECT_EQ(text.str(), "12");
  EXPECT_TRUE(keyboard->pending());
  EXPECT_EQ(keyboard->last_key(), Key::kDown);
  EXPECT_FALSE(in_progress);
  EXPECT_EQ(row(5, 3, 9), "12");
  EXPECT_EQ(screen->cell(3, 5).attr, screen->attrs.edit);
  EXPECT_FALSE(screen->cursor_shown()) << "the hardware cursor is hidden afterwards";
}

// Once F5 has switched modes, Down only moves the cursor, so it takes Enter to accept and no key
// is left pending.
TEST_F(EditorTest, EditKeySwitchesToEditModeAtTheEnd) {
  play("ab<F5>c<Down><Left>X<Enter>");
  TextBuffer text(200);
  EXPECT_TRUE(editor->edit(TextRef(), false, text, 0, 5, 20));
  // F5 put the cursor after "ab"; Down went to the end, Left back before "c".
  EXPECT_EQ(text.str(), "abXc");
  EXPECT_FALSE(keyboard->pending());
  EXPECT_EQ(row(1), "(Edit)");
  EXPECT_EQ(screen->cell(0, 1).attr, screen->attrs.message);
}

// Home puts the cursor before the "1", so the x is inserted and the old text survives. Row 1 takes
// the error attribute because a message is passed; the empty reference of the previous test gives
// the message attribute.
TEST_F(EditorTest, AnErrorShowsAfterEditInTheErrorAttribute) {
  play("<Home>x<Enter>");
  TextBuffer text(200, "1abc");
  EXPECT_TRUE(editor->edit(message_ref(Msg::kInvalidName), true, text, 13, 5, 7));
  EXPECT_EQ(text.str(), "x1abc");
  EXPECT_EQ(row(1), "(Edit) Invalid name");
  EXPECT_EQ(screen->cell(0, 1).attr, screen->attrs.error);
}

// With width 1 the first key decides: a character is accepted without Enter, while the special
// keys tried here return false and leave the text empty. Of those, only Cancel beeps.
TEST_F(EditorTest, OneCharacterFieldsTakeOneKey) {
  struct Case {
    const char* keys;
    bool accepted;
    const char* text;
    const char* beeps;
  };
  const Case cases[] = {
      {"g", true, "g", ""},
      {"<F2>", false, "", "H"},
      {"<Down>", false, "", ""},
      {"<Enter>", false, "", ""},
  };
  for (const auto& c : cases) {
    play(c.keys);
    TextBuffer text(200);
    // Cleared first so that the check below proves edit() sets the flag for a one-column field;
    // true is also its initial value.
    in_progress = false;
    EXPECT_EQ(editor->edit(TextRef(), false, text, 0, 5, 1), c.accepted) << c.keys;
    EXPECT_EQ(text.str(), c.text) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
    EXPECT_TRUE(in_progress);
    EXPECT_FALSE(keyboard->pending()) << c.keys;
  }
}

// Line breaks never get into the text: refused with the error beep wherever
// they are typed. A fresh entry one would start (the main loop leaves the
// typed character pending) leaves the old text alone.
TEST_F(EditorTest, LineBreaksAreRefused) {
  struct Case {
    const char* keys;
    bool pending;
    bool edit;
    int width;
    bool accepted;
    const char* text;
  };
  const Case cases[] = {
      {"c<Ctrl-J>#3<Enter>", true, false, 20, true, "c#3"},
      {"<Ctrl-J>x<Enter>", false, true, 20, true, "oldx"},
      {"<Ctrl-J>", true, false, 20, false, "old"},
      {"<Ctrl-J>", true, false, 1, false, "old"},
      {"<Ctrl-J>", false, true, 1, false, "old"},
  };
  for (const auto& c : cases) {
    play(c.keys);
    // A key that is read but not consumed stays pending, which is how a fresh entry receives its
    // first character. In the other cases edit() reads the line break itself.
    if (c.pending) keyboard->read_key_event();
    TextBuffer text(200, "old");
    // The cursor goes after "old", so the x of the second case lands at the end and gives "oldx".
    text.set_pos(3);
    EXPECT_EQ(editor->edit(TextRef(), c.edit, text, 0, 5, c.width), c.accepted) << c.keys;
    EXPECT_EQ(text.str(), c.text) << c.keys;
    EXPECT_EQ(backend->beeps(), "H") << c.keys;
    EXPECT_FALSE(keyboard->pending()) << c.keys;
  }
  // A prompt's default stays offered.
  play("<Ctrl-J><Enter>");
  TextBuffer name(200, "MODEL.QV");
  EXPECT_TRUE(editor->prompt(Msg::kLoadFileName, name, true));
  EXPECT_EQ(name.str(), "MODEL.QV");
  EXPECT_EQ(backend->beeps(), "H");
}

// Each test runs in a new fixture, so the counter starts at zero and exactly one redraw is
// expected.
TEST_F(EditorTest, CancelBeepsAndRedrawsTheRow) {
  play("abc<F2>");
  TextBuffer text(200, "keep");
  EXPECT_FALSE(editor->edit(TextRef(), true, text, 0, 5, 10));
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(backend->beeps(), "H");
}

// The last nine of the 25 letters, q to y, fill columns 10 to 18 and the cursor takes column 19.
// The blank checks on both sides show that scrolling never writes outside the field.
TEST_F(EditorTest, LongEntryScrollsInsideTheField) {
  play("abcdefghijklmnopqrstuvwxy<Enter>");
  TextBuffer text(200);
  editor->edit(TextRef(), false, text, 10, 5, 10);
  EXPECT_EQ(text.length(), 25u);
  EXPECT_EQ(row(5, 10, 10), "qrstuvwxy");  // the cursor after "y" is the field's last cell
  EXPECT_EQ(row(5, 0, 10), "");
  EXPECT_EQ(row(5, 20, 60), "");
}

TEST_F(EditorTest, PromptWithADefault) {
  struct Case {
    const char* keys;
    bool accepted;
    const char* text;
    const char* beeps;
  };
  // The first key decides what becomes of the default. Two Lefts from the end of its eight
  // characters put the cursor at 6, which gives "MODEL._QV". In the last case the "a" has already
  // replaced the default, so Cancel leaves "ab", while an immediate Cancel leaves the name as it
  // was.
  const Case cases[] = {
      {"<Enter>", true, "MODEL.QV", ""},
      {"new<Enter>", true, "new", ""},
      {"<F5><Bksp><Bksp>X<Enter>", true, "MODEL.X", ""},
      {"<Left><Left>_<Enter>", true, "MODEL._QV", ""},
      {"<F2>", false, "MODEL.QV", "H"},
      {"ab<F2>", false, "ab", "H"},
  };
  for (const auto& c : cases) {
    play(c.keys);
    in_progress = false;  // as a field edited before would leave it
    TextBuffer text(200, "MODEL.QV");
    EXPECT_EQ(editor->prompt(Msg::kLoadFileName, text, true), c.accepted) << c.keys;
    EXPECT_EQ(text.str(), c.text) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
    // Typing the answer leaves the command in progress: help is about the prompt.
    EXPECT_TRUE(in_progress) << c.keys;
  }
  // Without a default the entry starts empty one column after the prompt.
  play("f<Enter>");
  in_progress = false;
  TextBuffer text(200, "old");
  EXPECT_TRUE(editor->prompt(Msg::kLoadFileName, text, false));
  EXPECT_TRUE(in_progress);
  EXPECT_EQ(text.str(), "f");
  EXPECT_EQ(row(1), "Load filename:  f");
  EXPECT_EQ(screen->cell(0, 1).attr, screen->attrs.message);
  EXPECT_EQ(screen->cell(16, 1).attr, screen->attrs.edit);
}

TEST_F(EditorTest, MenuChoiceDrawsTheBoxAndRedrawsOnClose) {
  play("<Down><Down><Enter>");
  std::string box_title;
  // The hook runs as the menu closes, when row 1 is already cleared but the rest of the box is
  // still on the screen. The box is 22 columns wide, so it starts at column 58.
  host.closed = [&] { box_title = row(2, 58, 22); };
  EXPECT_EQ(menus->choose<CommandItem>(), CommandItem::kCopyFields);
  EXPECT_EQ(menus->context, 414);
  EXPECT_EQ(box_title, "\xB3 / Command options  \xB3");
  EXPECT_EQ(row(1), "") << "row 1 is cleared when the menu closes";
  EXPECT_FALSE(screen->bar().shown);
  EXPECT_FALSE(keyboard->pending());

  using C = CommandItem;
  struct Case {
    const char* keys;
    std::optional<CommandItem> choice;
    const char* beeps;
    int context;
  };
  // The hidden item v has no line to select, so the context stays at the menu's own 410. A key the
  // menu cannot use, such as z or F9, beeps and leaves the menu open for the next one.
  const Case cases[] = {
      // An item chosen by its letter is the context, as one chosen with the bar.
      {"q", C::kQuit, "", 424},         {"v", C::kVersion, "", 410},
      {"zq", C::kQuit, "H", 424},       {"<Esc>", std::nullopt, "", 410},
      {"<F2>", std::nullopt, "H", 410}, {"<Up><Enter>", C::kQuit, "", 424},
      {"<F9>w", C::kWindow, "H", 411},
  };
  for (const auto& c : cases) {
    play(c.keys);
    EXPECT_EQ(menus->choose<CommandItem>(), c.choice) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
    EXPECT_EQ(menus->context, c.context) << c.keys;
  }
}

// Enter answers "No" without any movement, and Escape and Cancel count as no too. The context
// stays the message number because run() does not touch it for a question.
TEST_F(EditorTest, ConfirmStartsOnNo) {
  struct Case {
    const char* keys;
    bool yes;
    const char* beeps;
  };
  const Case cases[] = {
      {"<Enter>", false, ""}, {"y", true, ""},      {"n", false, ""},
      {"<Esc>", false, ""},   {"<F2>", false, "H"}, {"<Down><Enter>", true, ""},
  };
  for (const auto& c : cases) {
    play(c.keys);
    EXPECT_EQ(menus->confirm(Msg::kQuit), c.yes) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
    EXPECT_EQ(menus->context, Msg::kQuit);
  }
}

}  // namespace
}  // namespace calvox
