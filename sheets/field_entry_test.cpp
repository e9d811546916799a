/*
 * Plays key scripts into a real editor, windows and field entry on a headless back end, then
 * checks the stored fields, the screen, the pending key and the tones. A test calls play() to
 * build the console and open the variable sheet, places rows or replaces column procedures, and
 * calls type() to run one edit. Rows set before play() are lost, since it destroys all of them,
 * and a model has to be set again after each play() because the FieldEntry is new.
 */
#include "sheets/field_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/test_hosts.h"
#include "sheets/test_sheet.h"

namespace calvox {
namespace {

using testing::TestField;
using testing::TestRow;
using testing::TestRows;

// A model whose evaluation and names the tests choose.
struct TestModel final : EntryModel {
  // When unset, every text is accepted and the value cell is left as it was.
  std::function<Outcome(TextBuffer& text, int kind)> on_evaluate;
  // When unset, every name gets handle 1. Handle 0 stands for a name that could not be made for
  // lack of memory.
  std::function<SymbolHandle(const TextBuffer& text)> on_intern;
  Outcome evaluate(TextBuffer& text, int kind, ValueCell&) override {
    return on_evaluate ? on_evaluate(text, kind) : Outcome::done();
  }
  SymbolHandle intern(const TextBuffer& text) override { return on_intern ? on_intern(text) : 1; }
};

// The members are declared in order of use: each console part holds references to earlier ones, so
// destruction in reverse order removes the users first.
class EntryTest : public ::testing::Test {
 protected:
  TestRows rows;
  std::atomic<int> flag{0};
  Memory memory{8192};
  SheetSet sheets{&memory};
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<MessageLine> line;
  testing::TestEditingHost host;
  std::unique_ptr<LineEditor> editor;
  std::unique_ptr<Windows> windows;
  std::unique_ptr<FieldEntry> entry;

  void SetUp() override {
    rows.equip(sheets.variable_descriptor());
    rows.equip(sheets.rule_descriptor());
    rows.equip(sheets.subsheet_descriptor(), false);
  }
  void TearDown() override {
    // Windows before the sheets they show.
    entry.reset();
    windows.reset();
  }
  // Starts with the variable sheet in one window and the cursor on `column`.
  void play(std::string_view script, int column = 1) {
    // The old windows go before the rows they show. Column procedures a test has replaced are not
    // put back here and stay in force for later scripts in the same test.
    entry.reset();
    windows.reset();
    sheets.destroy_all_rows();
    auto parsed = parse_key_script(script);
    ASSERT_EQ(parsed.error, "");
    backend = std::make_unique<HeadlessBackend>(parsed.items, nullptr, nullptr, false, flag);
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    line = std::make_unique<MessageLine>(*screen, *keyboard);
    editor = std::make_unique<LineEditor>(*screen, *keyboard, *line);
    windows = std::make_unique<Windows>(*screen, sheets, &memory);
    entry = std::make_unique<FieldEntry>(*windows, *editor, *line, *keyboard, &memory);
    // Looks up `windows` when called, so it reaches the Windows object of the current script.
    host.row = [this] { windows->draw_current_row(); };
    editor->host = &host;
    screen->clear();
    ASSERT_TRUE(windows->open_first_window(sheets.variable_sheet()));
    windows->current()->cursor_column = static_cast<std::int16_t>(column);
    windows->draw_windows();
  }
  // Types the script's first key into the current field, as the main loop does.
  void type() {
    // Special keys are consumed before they are dispatched; characters are
    // left for the editor.
    if (keyboard->read_key_event() == kSpecial) keyboard->consume();
    // The last key is still known after it was consumed, so this can tell the edit key, which
    // opens the field's content, from a character that starts a fresh entry.
    entry->edit_current_field(keyboard->last_key() == Key::kEdit);
  }
  TestRow* row(int i) { return get_row(sheets.variable_sheet(), i).as<TestRow>(); }
  std::string field(int i, char letter) {
    TestRow* r = row(i);
    return r ? r->fields[letter] : std::string("<none>");
  }
  std::string screen_row(int r) {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(screen->cell(c, r).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(EntryTest, TypingIntoAnEmptyRowMakesTheRowAndLeavesTheCursorKey) {
  play("12<Down>");
  type();
  EXPECT_EQ(field(0, 'i'), "12");
  // The cursor key ends the entry but is not used up, so the main loop can still move the cursor
  // with it.
  EXPECT_TRUE(keyboard->pending());
  EXPECT_EQ(keyboard->last_key(), Key::kDown);
  EXPECT_EQ(screen_row(4), "   12");  // the row was drawn by the change notification
  EXPECT_EQ(screen->cell(3, 4).attr, screen->attrs.data);
}

TEST_F(EntryTest, ValueEntriesAreCutAtTheQuote) {
  struct Case {
    const char* keys;
    const char* stored;
  };
  // In the last case nothing stands before the quote, so the first Enter is refused. Home and two
  // Dels then remove the quote and the x, and the 5 is stored.
  const Case cases[] = {
      {"3.5 \"a remark<Enter>", "3.5"},
      {"  7   <Enter>", "7"},
      // Rejected, then corrected in the reopened editor.
      {"\"x<Enter><Home><Del><Del>5<Enter>", "5"},
  };
  for (const auto& c : cases) {
    play(c.keys);
    type();
    EXPECT_EQ(field(0, 'i'), c.stored) << c.keys;
  }
  // The rejection itself: "(Edit) " and the message in the error attribute.
  play("\"x<Enter>");
  type();
  EXPECT_EQ(screen_row(1), "(Edit) Expression cannot be evaluated");
  EXPECT_EQ(screen->cell(0, 1).attr, screen->attrs.error);
  // The rejection's tone, then the Cancel that ends the script.
  EXPECT_EQ(backend->beeps(), "HH");
  EXPECT_EQ(row(0), nullptr) << "a failed entry leaves the row empty";
}

TEST_F(EntryTest, EvaluationErrorsReopenWhereTheEvaluationStopped) {
  play("1+*2<Enter><Del>3<Enter>");
  TestModel model;
  int calls = 0;
  model.on_evaluate = [&](TextBuffer& text, int kind) -> Outcome {
    ++calls;
    EXPECT_EQ(kind, kKindInputValue);
    if (text.str() == "1+*2") {
      // Position 2 is the asterisk. The reopened editor starts there, so Del gives "1+2" and
      // typing 3 before the 2 gives "1+32". With the cursor at either end the result would differ.
      text.set_pos(2);
      return Outcome::message(Msg::kMissingOperand);
    }
    return {};
  };
  entry->set_model(&model);
  type();
  // One evaluation for each Enter, the refused one included.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(field(0, 'i'), "1+32");
}

TEST_F(EntryTest, NameFieldsCheckNamesAndAcceptBlanks) {
  // What the name column's parse procedure is handed.
  struct Seen {
    bool blank = false;
    SymbolHandle name = 0;
  } seen;
  // Wraps the store procedure found in the name column and calls it, so entries are still stored.
  // The second call wraps the first wrapper; both record the same values.
  auto watch_names = [&] {
    TestField& f = rows.field(sheets.variable_descriptor().columns[2]);
    auto store = f.store;
    f.store = [&seen, store](FieldInput& e, RowObject r) {
      seen = {e.blank, e.name};
      return store(e, r);
    };
  };
  TestModel model;
  std::string interned;
  model.on_intern = [&](const TextBuffer& t) {
    interned = t.str();
    return SymbolHandle{7};
  };

  // No model is set here, so the leading digit is refused by the pre-parse alone.
  play("2abc<Enter>", 2);
  type();
  EXPECT_EQ(screen_row(1), "(Edit) Invalid name");

  play("  <Enter>", 2);
  entry->set_model(&model);
  watch_names();
  type();
  EXPECT_TRUE(seen.blank);
  EXPECT_EQ(seen.name, 0);
  EXPECT_EQ(interned, "") << "a blank entry makes no name";
  EXPECT_EQ(field(0, 'n'), "");

  play(" rate_2 <Enter>", 2);
  entry->set_model(&model);
  watch_names();
  type();
  EXPECT_EQ(interned, "rate_2");
  EXPECT_FALSE(seen.blank);
  EXPECT_EQ(seen.name, 7);
  EXPECT_EQ(field(0, 'n'), "rate_2");

  // Running out of memory for the name ends editing with the error.
  play("x<Enter>z", 2);
  // A handle of 0 gives a final error, so row 1 shows the message without "(Edit) " and the editor
  // does not reopen.
  model.on_intern = [](const TextBuffer&) { return SymbolHandle{0}; };
  entry->set_model(&model);
  type();
  EXPECT_EQ(screen_row(1), "Out of memory");
  EXPECT_EQ(keyboard->last_char(), 'z') << "the acknowledging key stays pending";
  // The same failure without the editor, to see the final mark that the screen cannot show.
  TextBuffer t(10, "y");
  const Outcome err = entry->commit(t);
  EXPECT_EQ(err.text.number(), Msg::kOutOfMemory);
  EXPECT_TRUE(err.final);
}

TEST_F(EntryTest, OutputFieldsRefuseAtOnce) {
  play("5x", 3);
  type();
  // The 5 never reaches an editor; the x is the key that acknowledges the message and stays
  // pending.
  EXPECT_EQ(screen_row(1), "Field reserved for output");
  EXPECT_EQ(screen->cell(0, 1).attr, screen->attrs.error);
  EXPECT_EQ(keyboard->last_char(), 'x');
  EXPECT_EQ(row(0), nullptr);
}

TEST_F(EntryTest, StatusFieldsTakeOneKeyAndShowErrorsPlainly) {
  // No Enter is needed: a field one character wide is complete after its first key.
  play("g", 0);
  type();
  EXPECT_EQ(field(0, 's'), "g");
  play("q<Down>", 0);
  // Refuses only after the row object was made, which is what the checks on the released row need.
  rows.field(sheets.variable_descriptor().columns[0]).store = [](FieldInput&, RowObject) {
    return FieldResult::error(Msg::kStatusOptions);
  };
  type();
  EXPECT_EQ(screen_row(1), "Status options: Input  Output  Guess  Blank");
  EXPECT_EQ(keyboard->last_key(), Key::kDown) << "the error's key stays pending";
  EXPECT_EQ(row(0), nullptr) << "the row made for the entry is released again";
  EXPECT_EQ(rows.live.size(), 0u);
  play("<F2>", 0);
  keyboard->read_key_event();
  entry->edit_current_field(true);
  EXPECT_EQ(backend->beeps(), "H");
}

TEST_F(EntryTest, EditModeStartsFromTheFieldText) {
  play("<F5><End>9<Enter>");
  // Has to follow play(), which destroys every row.
  set_row(sheets.variable_sheet(), rows.make({{'i', "12"}}), 0);
  int exact = 0;
  auto& col = sheets.variable_descriptor().columns[1];
  TestField& f = rows.field(col);
  auto shown = f.show;
  f.show = [&, shown](RowObject r, TextBuffer& out, int w, bool ex) {
    // Ordinary drawing passes false and adds nothing, so the count is of exact loads alone.
    exact += ex;
    shown(r, out, w, ex);
  };
  type();
  EXPECT_EQ(exact, 1) << "the field is loaded in the exact format";
  // End puts the cursor behind the loaded "12", so the 9 is appended.
  EXPECT_EQ(field(0, 'i'), "129");
}

// Covers three results of a parse procedure: another object takes an occupied row, the row is
// emptied, and another object takes a row that was empty before the entry.
TEST_F(EntryTest, ParseProceduresReplaceOrEmptyTheRow) {
  play("x<Enter>", 2);
  TestRow* old = rows.make({{'n', "old"}});
  set_row(sheets.variable_sheet(), old, 0);
  TestRow* fresh = rows.make({{'n', "new"}});
  // Captures `fresh` by reference; the object must exist before type() runs the procedure.
  rows.field(sheets.variable_descriptor().columns[2]).store = [&](FieldInput&, RowObject) {
    return FieldResult::replaced_by(fresh);
  };
  type();
  EXPECT_EQ(row(0), fresh);
  EXPECT_EQ(rows.live.count(old), 1u) << "a replaced named row object is kept";
  EXPECT_EQ(screen_row(4), "             new");

  play("x<Enter>", 2);
  TestRow* again = rows.make({{'n', "again"}});
  set_row(sheets.variable_sheet(), again, 0);
  windows->draw_windows();
  rows.field(sheets.variable_descriptor().columns[2]).store = [](FieldInput&, RowObject) {
    return FieldResult::released_for(nullptr);
  };
  type();
  EXPECT_EQ(row(0), nullptr);
  EXPECT_EQ(rows.live.count(again), 0u) << "an emptied row's object is released";
  EXPECT_EQ(screen_row(4), "");

  // In an empty row: the row made for the entry goes when another object
  // takes its place.
  play("x<Enter>", 2);
  TestRow* other = rows.make({{'n', "other"}});
  std::size_t live_before = 0;
  rows.field(sheets.variable_descriptor().columns[2]).store = [&](FieldInput&, RowObject) {
    // Counted inside the procedure, while both the made row and `other` are live. Losing just the
    // made row therefore leaves one fewer afterwards.
    live_before = rows.live.size();
    return FieldResult::replaced_by(other);
  };
  type();
  EXPECT_EQ(row(0), other);
  EXPECT_EQ(rows.live.size(), live_before - 1) << "the made row is destroyed";
  // This object was replaced in its row, so no sheet holds it and destroying the sheets' rows
  // cannot reach it.
  rows.destroy(old);
}

TEST_F(EntryTest, WhatTheParseAnnouncesIsDrawnOnceWithTheRow) {
  play("x<Enter>", 2);
  TestRow* other = rows.make({{'n', "other"}});
  set_row(sheets.variable_sheet(), other, 3);
  // Announces the edited row once and the other row twice, on top of the commit's own
  // notification, to show that repeated notices are merged.
  rows.field(sheets.variable_descriptor().columns[2]).store = [&](FieldInput& e, RowObject r) {
    r.as<TestRow>()->fields['n'] = e.text.str();
    SheetInstance& v = sheets.variable_sheet();
    windows->mark_object_changed(row_notice(r), v);
    windows->mark_object_changed(row_notice(other), v);
    windows->mark_object_changed(row_notice(other), v);
    return FieldResult::stored();
  };
  keyboard->read_key_event();
  // Cleared after play() has drawn the windows, so just the drawing caused by the edit counts.
  rows.display_calls = 0;
  entry->edit_current_field(false);
  EXPECT_EQ(rows.display_calls, 2 * 6) << "two rows of six columns, each drawn once";
  EXPECT_EQ(screen_row(4), std::string(13, ' ') + "x");
}

TEST_F(EntryTest, DeletedSubsheetRefusesEntries) {
  play("5<Enter>x");
  set_row(sheets.variable_sheet(), rows.make({}), 0);
  ASSERT_TRUE(windows->open_subsheet().ok());
  // In a subsheet the cursor row picks a label. The entry lands in the variable row the subsheet
  // was opened on, which is checked through row 0.
  windows->current()->cursor_row = 2;  // Input Value:
  type();
  EXPECT_EQ(field(0, 'i'), "5");
  windows->detach_object(row(0));
  keyboard->consume();
  play("5x");
  set_row(sheets.variable_sheet(), rows.make({}), 1);
  // Picks the variable row whose subsheet opens next.
  windows->current()->cursor_row = 1;
  ASSERT_TRUE(windows->open_subsheet().ok());
  // The subsheet stays in its window without its object, so both the editor and a direct commit
  // must refuse.
  windows->detach_object(row(1));
  type();
  EXPECT_EQ(screen_row(1), "Object deleted; subsheet no longer accessible");
  TextBuffer t(10, "1");
  const Outcome err = entry->commit(t);
  EXPECT_EQ(err.text.number(), Msg::kSubsheetDeleted);
  EXPECT_TRUE(err.final);
}

TEST_F(EntryTest, StatusLineShowsPositionHeadingAndContent) {
  play("");
  set_row(sheets.variable_sheet(), rows.make({{'i', "12.5"}, {'c', "a comment"}}), 2);
  windows->current()->cursor_row = 2;
  TextBuffer out(202);
  std::size_t split = entry->compose_status(out);
  EXPECT_EQ(out.str().substr(0, 15), "(3i) Input: 12.");
  // "(3i)" is 4 characters, the blank makes 5, "Input:" 11 and the second blank 12.
  EXPECT_EQ(split, 12u);
  EXPECT_EQ(out.length(), 73u);
  windows->current()->cursor_column = 5;
  // compose_status appends, so the buffer has to be emptied between calls.
  out.empty();
  entry->compose_status(out);
  EXPECT_EQ(out.str().substr(0, 26), "(3c) Comment: a comment   ");
  ASSERT_TRUE(windows->open_subsheet().ok());
  out.empty();
  split = entry->compose_status(out);
  // The form shows no row number, and the blank status leaves just padding after the heading.
  EXPECT_EQ(out.str().substr(0, 13), "(s) Status:  ");
  EXPECT_EQ(split, 12u);
  TextBuffer pos(20);
  entry->position_text(pos);
  EXPECT_EQ(pos.str(), "(s)");
}

TEST_F(EntryTest, TheParseProcedureMayKeepACommentsCopy) {
  std::unique_ptr<TextBuffer> kept;
  bool called = false;
  auto keep_copy = [&] {
    rows.field(sheets.variable_descriptor().columns[5]).store = [&](FieldInput& e, RowObject) {
      called = true;
      // Moving takes ownership. The FieldInput is local to the commit, so a copy left in it would
      // be gone when type() returns.
      kept = std::move(e.copy);
      return FieldResult::stored();
    };
  };
  play("a note<Enter>", 5);
  keep_copy();
  type();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->str(), "a note");
  play("<Enter>", 5);
  set_row(sheets.variable_sheet(), rows.make({}), 0);
  keep_copy();
  // Without this reset the call from the first script would satisfy the check below.
  called = false;
  keyboard->read_key_event();
  // Edit mode is asked for directly because type() would take Enter for the start of a fresh
  // entry. The move then overwrites `kept` with null, which shows that no copy was made.
  entry->edit_current_field(true);
  EXPECT_TRUE(called);
  EXPECT_FALSE(kept) << "an empty comment has no copy";
}

}  // namespace
}  // namespace calvox
