/*
 * Runs a Program on a headless backend fed by a key script, with recording doubles for dispatch
 * and start-up. make() builds the fixture's own program and has to come first there, since backend
 * and program are null until then. start() draws the first screen and leaves the first key
 * pending; turn() then lets dispatch act on it, and main_loop() goes on until the input ends. The
 * results are read back from the log, the start-up record, the exit statuses, the beeps and the
 * screen rows.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/keys.h"

namespace calvox {
namespace {

// Trailing blanks are dropped, so an empty row compares equal to ""; leading blanks stay and keep
// the columns in place.
std::string row(const Screen& s, int r) {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) out += static_cast<char>(s.cell(c, r).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Records the letter of every dispatch entry that ran.
struct RecordingDispatch final : Dispatch {
  // Null until make() or the test sets it. The typing and menu entries use it, so it must point at
  // the current program's keyboard before a turn.
  Keyboard* keyboard = nullptr;
  std::string log;
  // Replaces the typing entry when set.
  std::function<void()> typed;

  // Takes Down and Tab; returning false for another key leaves it to the program, which then
  // beeps, as for Left in DispatchTables.
  bool cursor_key(int key) override {
    if (key != Key::kDown && key != Key::kTab) return false;
    log += 'c';
    return true;
  }
  void place_cursor() override {}
  void redraw_windows() override { log += 'w'; }
  void run(MainCommand command) override {
    switch (command) {
      case MainCommand::kEdit: log += 'e'; break;
      case MainCommand::kInsertRow: log += 'i'; break;
      case MainCommand::kLoad: log += '3'; break;
      case MainCommand::kSave: log += '4'; break;
      case MainCommand::kOneWindow: log += '6'; break;
      case MainCommand::kSolve: log += '9'; break;
      case MainCommand::kSheetAction: log += '!'; break;
      case MainCommand::kCommandMenu: consuming('/'); break;
      case MainCommand::kSheetMenu: consuming('='); break;
      case MainCommand::kSwitchWindow: log += ';'; break;
      case MainCommand::kLeaveSubsheet: log += '<'; break;
      case MainCommand::kOpenSubsheet: log += '>'; break;
      case MainCommand::kTypeIntoField:
        // The hook replaces the whole entry, including its consume(), so a hook must use up the
        // key itself or it stays pending.
        if (typed) return typed();
        log += 't';
        log += static_cast<char>(keyboard->last_char());
        keyboard->consume();
        break;
      default: log += '?'; break;  // the program's own commands never come here
    }
  }
  void consuming(char c) {
    log += c;
    keyboard->consume();
  }
};

// Records the start-up steps.
struct RecordingStartUp final : StartUp {
  int windows_opened = 0;
  std::vector<std::string> loaded;
  bool config_valid = true;
  std::function<void()> ended;
  bool read_config() override { return config_valid; }
  void forced_end() override {
    if (ended) ended();
  }
  void open_windows() override { ++windows_opened; }
  void load_named_model(std::string_view name) override { loaded.emplace_back(name); }
  void merge_unit_file(std::string_view name) override { loaded.emplace_back(name); }
};

class ProgramTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the program goes before the start-up, dispatch and
  // backend it was built on.
  std::unique_ptr<HeadlessBackend> backend;
  RecordingDispatch dispatch;
  RecordingStartUp startup;
  std::unique_ptr<Program> program;
  std::vector<int> exits;
  std::string& log = dispatch.log;

  void make(std::string_view script, std::size_t memory = Memory::kDefaultBudget) {
    backend = std::make_unique<HeadlessBackend>(parse_key_script(script).items, nullptr, nullptr);
    program = std::make_unique<Program>(*backend, dispatch, startup, memory);
    // Records the status instead of ending the process, so a test can look at the state after the
    // exit.
    program->exit = [this](int status) { exits.push_back(status); };
    dispatch.keyboard = &program->keyboard;
  }
};

TEST_F(ProgramTest, FirstScreenAndTheFirstKey) {
  make("x");
  ASSERT_TRUE(program->start(std::nullopt, false));
  EXPECT_EQ(row(program->screen, 0), std::string(74, ' ') + "64 /OK");
  EXPECT_EQ(row(program->screen, 1), "For Help, type ? or press F1");
  EXPECT_EQ(row(program->screen, 24),
            "  F1 Help  F2 Cancel  F5 Edit  F9 Solve  / Commands  = Sheets  ; Window switch");
  for (int r = 2; r < 24; ++r) EXPECT_EQ(row(program->screen, r), "") << r;
  EXPECT_TRUE(program->keyboard.pending()) << "the first key waits for the first turn";
  EXPECT_FALSE(program->solve_needed);
  EXPECT_EQ(program->screen.cell(0, 1).attr, 0x17);
  EXPECT_EQ(startup.windows_opened, 1);
  EXPECT_EQ(log, "");

  program->turn();
  EXPECT_EQ(log, "tx") << "the key that removed the hint is handled normally";
  EXPECT_EQ(row(program->screen, 1), "");
  EXPECT_EQ(program->main_loop(), 0);
  EXPECT_EQ(exits, std::vector<int>{0}) << "end of input leaves with status 0";
}

TEST_F(ProgramTest, DispatchTables) {
  // Every key of the main loop's tables, with the entry that must run.
  make("<F5><Ctrl-E><Ins><F3><F4><F6><F9>!/=;<lt>>a<Down><Tab><Left><Ctrl-L>");
  ASSERT_TRUE(program->start(std::nullopt, false));
  while (!program->finished()) program->turn();
  // F5 and Ctrl-E both log e, the letter a logs "ta" through the typing entry, Down and Tab log c
  // each, and Ctrl-L ends the log with w.
  EXPECT_EQ(log, "eei3469!/=;<>taccw");
  EXPECT_EQ(backend->beeps(), "H") << "only Left, which no one takes, beeps";
}

TEST_F(ProgramTest, KeysWithoutAnEntryOnlyBeep) {
  make("<F7><F8><F10><Enter><Esc><F2><Break><Bksp><Del>");
  ASSERT_TRUE(program->start(std::nullopt, false));
  int turns = 0;
  while (!program->finished()) {
    program->turn();
    ++turns;
  }
  // Nine keys take a turn each; the tenth turn meets the end of the script and finishes.
  EXPECT_EQ(turns, 10);
  EXPECT_EQ(backend->beeps(), std::string(9, 'H'));
  EXPECT_EQ(log, "");
  EXPECT_EQ(row(program->screen, 24).substr(0, 9), "  F1 Help");
}

TEST_F(ProgramTest, CommandInProgressIsSetWhileAKeyIsHandled) {
  make("a?b");
  ASSERT_TRUE(program->start(std::nullopt, false));
  std::vector<bool> seen;
  dispatch.typed = [&] {
    seen.push_back(program->command_in_progress);
    program->keyboard.consume();
  };
  // Set after start(), which has already read "a" but not yet "?". Help runs while the next key is
  // being read and takes no turn of its own, so two turns record three values.
  program->keyboard.help = [&] { seen.push_back(program->command_in_progress); };
  program->turn();
  program->turn();
  // Help at the top level sees 0; the handlers see 1.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(ProgramTest, AnErrorsAcknowledgingKeyIsExecutedNext) {
  make("z<Down>");
  ASSERT_TRUE(program->start(std::nullopt, false));
  dispatch.typed = [&] {
    // "z" is used up before the error appears, so the key that answers the error is Down, which
    // then stays pending.
    program->keyboard.consume();
    program->message.show_error_message(Msg::kInvalidNumericValue);
  };
  program->turn();  // "z" shows the error, which waits for Down
  EXPECT_EQ(row(program->screen, 1), "Invalid numeric value");
  EXPECT_EQ(log, "");
  program->turn();  // Down: the error goes and the cursor moves
  EXPECT_EQ(log, "c");
  EXPECT_EQ(row(program->screen, 1), "");
}

TEST_F(ProgramTest, InvalidConfigurationStopsStartUp) {
  make("<F9>");
  startup.config_valid = false;
  // start() still succeeds, but the name "m" is not loaded: F9 answers the error and start-up goes
  // no further than the open windows.
  ASSERT_TRUE(program->start(std::string("m"), false));
  EXPECT_EQ(row(program->screen, 1), "Invalid configuration file");
  EXPECT_EQ(backend->beeps(), "H");
  EXPECT_EQ(startup.windows_opened, 1) << "the windows open before the check";
  EXPECT_TRUE(startup.loaded.empty());
  EXPECT_EQ(program->keyboard.last_key(), Key::kF9) << "the acknowledging key stays pending";
}

TEST_F(ProgramTest, ModelNameFromTheCommandLine) {
  make("");
  ASSERT_TRUE(program->start(std::string("loan"), false));
  EXPECT_EQ(startup.loaded, std::vector<std::string>{"loan.QV"});
  EXPECT_EQ(program->file_name.str(), "loan.QV");
  EXPECT_EQ(program->pattern.str(), "loan.QV");
  struct Case {
    const char* arg;
    const char* name;
  };
  // ".QV" is added when the last path component has no dot. The dot in "dir.d" does not count,
  // while the bare one ending "m." does, and an existing extension keeps its case.
  for (Case c : {Case{"loan", "loan.QV"}, Case{"loan.qv", "loan.qv"}, Case{"dir.d/m", "dir.d/m.QV"},
                 Case{"m.", "m."}})
    EXPECT_EQ(model_file_name(c.arg), c.name);
}

// Input that ends from outside (a signal, the terminal gone) runs the
// forced-end hook once, before the terminal is restored; a key script that is
// used up does not.
TEST_F(ProgramTest, ForcedEndRunsTheHookOnce) {
  struct ForcedBackend : HeadlessBackend {
    using HeadlessBackend::HeadlessBackend;
    bool end_is_forced() const override { return forced; }
    void close(const ScreenImage& image) override {
      // Set before the base class closes, so the hook can tell whether closing had already begun
      // when it ran.
      closed = true;
      HeadlessBackend::close(image);
    }
    bool forced = true;
    bool closed = false;
  };
  for (bool forced : {true, false}) {
    ForcedBackend be(parse_key_script("ab").items, nullptr, nullptr);
    be.forced = forced;
    Program p(be, dispatch, startup);
    dispatch.keyboard = &p.keyboard;
    std::vector<int> statuses;
    p.exit = [&](int status) { statuses.push_back(status); };
    std::vector<bool> closed_when_run;
    startup.ended = [&] { closed_when_run.push_back(be.closed); };
    ASSERT_TRUE(p.start(std::nullopt, false));
    EXPECT_EQ(p.main_loop(), 0);
    p.keyboard.read_key_event();  // input stays ended
    // One false entry means the hook ran once, with the backend still open. The extra read above
    // must add neither a second entry nor a second status.
    EXPECT_EQ(closed_when_run, forced ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(statuses, std::vector<int>{0});
  }
}

TEST_F(ProgramTest, MemoryFigureFollowsTheBudget) {
  make("", 3 * 256);
  ASSERT_TRUE(program->start(std::nullopt, false));
  EXPECT_EQ(row(program->screen, 0).substr(73), " LOW OK");
  program->solve_needed = true;
  // Takes the whole budget of 768, so nothing is left and the next turn redraws the figure as OUT
  // instead of LOW.
  ASSERT_TRUE(program->memory.reserve(3 * 256));
  program->turn();
  EXPECT_EQ(row(program->screen, 0).substr(73), " OUT F9");
}

}  // namespace
}  // namespace calvox
