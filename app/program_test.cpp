#include "app/program.h"

#include <gtest/gtest.h>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/keys.h"

namespace calvox {
namespace {

std::string row(const Screen& s, int r) {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) out += static_cast<char>(s.cell(c, r).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class ProgramTest : public ::testing::Test {
 protected:
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Program> program;
  std::vector<int> exits;
  std::string log;  // which dispatch entries ran

  void make(std::string_view script, std::size_t memory = Memory::kDefaultBudget) {
    backend = std::make_unique<HeadlessBackend>(parse_key_script(script).items, nullptr, nullptr);
    program = std::make_unique<Program>(*backend, memory);
    program->exit = [this](int status) { exits.push_back(status); };
  }
  // Fills every dispatch entry with one that records its letter.
  void record_all() {
    Dispatch& d = program->dispatch;
    Keyboard& k = program->keyboard;
    auto rec = [this](char c) { return [this, c] { log += c; }; };
    auto consuming = [this, &k](char c) {
      return [this, &k, c] {
        log += c;
        k.consume();
      };
    };
    d.edit_field = rec('e');
    d.redraw_windows = rec('w');
    d.insert_row = rec('i');
    d.load_model = rec('3');
    d.save_model = rec('4');
    d.one_window = rec('6');
    d.solve = rec('9');
    d.action = rec('!');
    d.command_menu = consuming('/');
    d.sheet_menu = consuming('=');
    d.switch_window = rec(';');
    d.leave_subsheet = rec('<');
    d.open_subsheet = rec('>');
    d.type_into_field = [this, &k] {
      log += "t";
      log += static_cast<char>(k.last_char());
      k.consume();
    };
    d.cursor_key = [this](int key) {
      if (key != kDown && key != kTab) return false;
      log += 'c';
      return true;
    };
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

  record_all();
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
  record_all();
  while (!program->finished()) program->turn();
  EXPECT_EQ(log, "eei3469!/=;<>taccw");
  EXPECT_EQ(backend->beeps(), "H") << "only Left, which no one takes, beeps";
}

TEST_F(ProgramTest, KeysWithoutAHandlerOnlyBeep) {
  make("<F7><F8><F10><Enter><Esc><F2><Break><Bksp><Del>!/=;<lt>>a<F9><F5><Ins><F3><F4><F6>");
  ASSERT_TRUE(program->start(std::nullopt, false));
  int turns = 0;
  while (!program->finished()) {
    program->turn();
    ++turns;
  }
  EXPECT_EQ(turns, 23);
  EXPECT_EQ(backend->beeps(), std::string(22, 'H'));
  EXPECT_EQ(row(program->screen, 24).substr(0, 9), "  F1 Help");
}

TEST_F(ProgramTest, CommandInProgressIsSetWhileAKeyIsHandled) {
  make("a?b");
  ASSERT_TRUE(program->start(std::nullopt, false));
  std::vector<bool> seen;
  program->dispatch.type_into_field = [&] {
    seen.push_back(program->command_in_progress);
    program->keyboard.consume();
  };
  program->keyboard.help = [&] { seen.push_back(program->command_in_progress); };
  program->turn();
  program->turn();
  // Help at the top level sees 0; the handlers see 1.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(ProgramTest, AnErrorsAcknowledgingKeyIsExecutedNext) {
  make("z<Down>");
  ASSERT_TRUE(program->start(std::nullopt, false));
  record_all();
  program->dispatch.type_into_field = [&] {
    program->keyboard.consume();
    program->message.show_error_message(60);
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
  bool loaded = false;
  program->startup.read_config = [] { return false; };
  program->startup.load_model = [&] { loaded = true; };
  ASSERT_TRUE(program->start(std::string("m"), false));
  EXPECT_EQ(row(program->screen, 1), "Invalid configuration file");
  EXPECT_EQ(backend->beeps(), "H");
  EXPECT_FALSE(loaded);
  EXPECT_EQ(program->keyboard.last_key(), kF9) << "the acknowledging key stays pending";
}

TEST_F(ProgramTest, ModelNameFromTheCommandLine) {
  make("");
  std::string loaded;
  program->startup.load_model = [&] { loaded = program->file_name.str(); };
  ASSERT_TRUE(program->start(std::string("loan"), false));
  EXPECT_EQ(loaded, "loan.QV");
  EXPECT_EQ(program->pattern.str(), "loan.QV");
  struct Case {
    const char* arg;
    const char* name;
  };
  for (Case c : {Case{"loan", "loan.QV"}, Case{"loan.qv", "loan.qv"}, Case{"dir.d/m", "dir.d/m.QV"},
                 Case{"m.", "m."}})
    EXPECT_EQ(model_file_name(c.arg), c.name);
}

TEST_F(ProgramTest, MemoryFigureFollowsTheBudget) {
  make("", 3 * 256);
  ASSERT_TRUE(program->start(std::nullopt, false));
  EXPECT_EQ(row(program->screen, 0).substr(73), " LOW OK");
  program->solve_needed = true;
  ASSERT_TRUE(program->memory.reserve(3 * 256));
  program->turn();
  EXPECT_EQ(row(program->screen, 0).substr(73), " OUT F9");
}

}  // namespace
}  // namespace calvox
