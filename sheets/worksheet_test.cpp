/*
 * Plays key scripts into a complete worksheet on a headless backend and checks what the menus and
 * command keys did. A test calls play() to build everything anew, then key() to read the next
 * scripted key, and then the worksheet entry the main loop would call for it; the menus read the
 * rest of the script themselves. Results are seen in three places: the log of the command hooks,
 * the screen cells, and the backend's string of beeps, which grows by one "H" per error tone until
 * the next play().
 */
#include "sheets/worksheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "sheets/test_sheet.h"

namespace calvox {
namespace {

using testing::TestRows;

// Records which command the menus ran.
struct RecordingCommands final : CommandHooks {
  // Each hook adds its name and a blank, so a log equal to "quit " shows that quit ran exactly
  // once and no other hook ran.
  std::string log;
  void blank_fields() override { log += "blank "; }
  void copy_fields() override { log += "copy "; }
  void delete_rows() override { log += "delete "; }
  void insert_rows() override { log += "insert "; }
  void move_rows() override { log += "move "; }
  void print() override { log += "print "; }
  void examine() override { log += "examine "; }
  void reset() override { log += "reset "; }
  void load() override { log += "load "; }
  void save() override { log += "save "; }
  void save_variables() override { log += "save-variables "; }
  void save_units() override { log += "save-units "; }
  void delete_file() override { log += "delete-file "; }
  void quit() override { log += "quit "; }
};

class WorksheetTest : public ::testing::Test {
 protected:
  TestRows rows;
  std::atomic<int> flag{0};
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Memory> memory;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<MessageLine> line;
  std::unique_ptr<StatusLine> status;
  std::unique_ptr<Worksheet> ws;
  bool solve_needed = false;
  bool in_progress = false;
  RecordingCommands commands;

  // The worksheet holds a reference to commands, which is declared after it and so would be
  // destroyed before it; resetting it here ends the worksheet first.
  void TearDown() override { ws.reset(); }
  void play(std::string_view script) {
    // The old worksheet refers to the objects replaced below, so it has to go before them.
    ws.reset();
    auto parsed = parse_key_script(script);
    ASSERT_EQ(parsed.error, "");
    backend = std::make_unique<HeadlessBackend>(parsed.items, nullptr, nullptr, false, flag);
    memory = std::make_unique<Memory>();
    screen = std::make_unique<Screen>(*backend);
    keyboard = std::make_unique<Keyboard>(*backend, *screen, flag);
    line = std::make_unique<MessageLine>(*screen, *keyboard);
    status = std::make_unique<StatusLine>(*screen, *memory);
    ws = std::make_unique<Worksheet>(*screen, *keyboard, *line, *status, *memory, solve_needed,
                                     in_progress, commands);
    // The descriptors are equipped before open_windows(), which already draws the sheets' rows.
    rows.equip(ws->sheets.variable_descriptor());
    rows.equip(ws->sheets.rule_descriptor());
    rows.equip(ws->sheets.subsheet_descriptor(), false);
    // The log outlives each play(), and the table tests play many scripts in one test.
    commands.log.clear();
    screen->clear();
    ASSERT_TRUE(ws->open_windows());
  }
  // Reads the next key and leaves it pending, as the main loop does before dispatching.
  int key() {
    keyboard->read_key_event();
    return keyboard->last_key();
  }
  // Trailing blanks are cut, so a substr() beyond the last character shown would throw. Line
  // characters stay as they are, which is why titles are compared from column 20 on.
  std::string row(int r) {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(screen->cell(c, r).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(WorksheetTest, StatusLineShowsTheRuleFieldAtStartUp) {
  play("");
  ws->draw_status();
  EXPECT_EQ(row(0).substr(0, 10), "(1r) Rule:");
  // The line is filled to its end: " /OK" takes columns 76 to 79 of 80.
  EXPECT_EQ(row(0).substr(76), " /OK");
  EXPECT_EQ(screen->cell(0, 0).attr, screen->attrs.heading);
  // The label "(1r) Rule:" takes columns 0 to 9, so column 11 already lies in the field's value.
  EXPECT_EQ(screen->cell(11, 0).attr, screen->attrs.data);
}

TEST_F(WorksheetTest, VersionTextWaitsForAKeyThatStaysPending) {
  play("/vx");
  ASSERT_EQ(key(), '/');
  ws->command_menu();
  EXPECT_EQ(row(1), "Calvox-2/MSC");
  EXPECT_TRUE(keyboard->pending());
  EXPECT_EQ(keyboard->last_char(), 'x');
  EXPECT_EQ(backend->beeps(), "");
}

TEST_F(WorksheetTest, QuitAsksFirst) {
  struct Case {
    const char* keys;
    const char* log;
    const char* beeps;
  };
  // Enter alone does not quit, so the question starts on No, and Down moves to Yes. Esc leaves
  // silently, while F2 sounds the tone.
  const Case cases[] = {
      {"/qn", "", ""},
      {"/q<Esc>", "", ""},
      {"/q<Enter>", "", ""},
      {"/qy", "quit ", ""},
      {"/q<Down><Enter>", "quit ", ""},
      {"/q<F2>", "", "H"},
  };
  for (const auto& c : cases) {
    play(c.keys);
    key();
    ws->command_menu();
    EXPECT_EQ(commands.log, c.log) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
  }
}

TEST_F(WorksheetTest, CommandAndStorageLettersRunTheirCommands) {
  struct Case {
    const char* keys;
    const char* log;
    const char* beeps;
  };
  // The "/w" cases leave the log empty because window commands go to Windows and not through the
  // hooks. "/w1" is silent since each play() starts with two windows.
  const Case cases[] = {
      {"/b", "blank ", ""},
      {"/c", "copy ", ""},
      {"/d", "delete ", ""},
      {"/i", "insert ", ""},
      {"/m", "move ", ""},
      {"/p", "print ", ""},
      {"/e", "examine ", ""},
      {"/r", "reset ", ""},
      {"/<Esc>", "", ""},
      {"/<F2>", "", "H"},
      {"/s<F2>", "", "H"},
      {"/s<Esc>", "", ""},
      {"/sl", "load ", ""},
      {"/ss", "save ", ""},
      {"/sv", "save-variables ", ""},
      {"/su", "save-units ", ""},
      {"/sd", "delete-file ", ""},
      {"/s<End><Enter>", "delete-file ", ""},
      {"/w<Esc>", "", ""},
      {"/w1", "", ""},
      {"/w<F2>", "", "H"},
  };
  for (const auto& c : cases) {
    play(c.keys);
    key();
    ws->command_menu();
    EXPECT_EQ(commands.log, c.log) << c.keys;
    EXPECT_EQ(backend->beeps(), c.beeps) << c.keys;
  }
}

TEST_F(WorksheetTest, WindowMenuChoices) {
  // The first "1" keeps the current window, the rules. The second has nothing to close and sounds
  // the tone. "wu" then puts the unit sheet below at row 13, with the rules above at row 2.
  play("/w1/w1/wu");
  key();
  ws->command_menu();
  EXPECT_FALSE(ws->windows.two_windows());
  EXPECT_EQ(backend->beeps(), "");
  key();
  ws->command_menu();
  EXPECT_EQ(backend->beeps(), "H") << "one window already";
  key();
  ws->command_menu();
  ASSERT_TRUE(ws->windows.two_windows());
  EXPECT_EQ(ws->windows.current()->sheet, &ws->sheets.unit_sheet());
  EXPECT_EQ(ws->windows.current()->top_row, 13);
  EXPECT_EQ(row(13).substr(20, 12), " UNIT SHEET ");
  EXPECT_EQ(row(2).substr(20, 12), " RULE SHEET ");
}

TEST_F(WorksheetTest, SheetMenuClosesSubsheets) {
  play("=v>=r=<F2>");
  key();
  ws->sheet_menu();
  EXPECT_EQ(ws->windows.current()->sheet, &ws->sheets.variable_sheet());
  key();
  // Unlike the menu entries, open_subsheet() and action() expect their key to be consumed by the
  // caller.
  keyboard->consume();
  ws->open_subsheet();
  ASSERT_TRUE(ws->windows.current()->in_form());
  key();
  ws->sheet_menu();
  EXPECT_EQ(ws->windows.current()->sheet, &ws->sheets.rule_sheet());
  // No window is left underneath, so choosing a sheet closed the subsheet instead of covering it.
  EXPECT_EQ(ws->windows.current()->next.get(), nullptr);
  EXPECT_EQ(backend->beeps(), "");
  key();
  ws->sheet_menu();
  EXPECT_EQ(backend->beeps(), "H") << "Cancel names no sheet";
}

TEST_F(WorksheetTest, ActionIsTheSheetsAction) {
  play("!=u!z");
  // The rule sheet gets an action and the unit sheet has none, so the two "!" keys take both ways
  // through action().
  ws->sheets.rule_descriptor().action = SheetAction::kSolve;
  key();
  keyboard->consume();
  EXPECT_EQ(ws->action(), SheetAction::kSolve);
  key();
  ws->sheet_menu();
  key();
  keyboard->consume();
  EXPECT_EQ(ws->action(), SheetAction::kNone);
  EXPECT_EQ(row(1), "Action command (!) has no effect on this sheet");
  // The z that was read while the message was up is still there for the main loop.
  EXPECT_EQ(keyboard->last_char(), 'z');
}

TEST_F(WorksheetTest, KeysThatDoNotApplySoundTheTone) {
  play("");
  ws->leave_subsheet();
  ws->open_subsheet();  // the rule sheet has no subsheets
  ws->one_window();
  // Five calls give four tones: the first one_window() succeeds by closing the variable window,
  // and that leaves this call nothing to close and switch_window() no other window.
  ws->one_window();
  ws->switch_window();
  EXPECT_EQ(backend->beeps(), "HHHH");
}

}  // namespace
}  // namespace calvox
