#include "storage/storage_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "storage/storage_test_world.h"

namespace calvox::testing {
namespace {

TEST(StorageCommands, ADamagedLoadLeavesNoNameToSaveTo) {
  WorkDir dir;
  const std::pair<std::string, bool> files[] = {
      {crlf({"QV!2", "=v", "#1", ":n", "x", ":v", "2"}), true},
      {crlf({"QV!2", "=r", "#1", ":r", "x = 1", "#2", ":r", std::string(300, 'x')}), false},
      {crlf({"QV!2", "=r", "#1", ":q", "x = 1"}), false},
      {"plain text\r\n", false},
  };
  for (const auto& [text, whole] : files) {
    StorageWorld w;
    write_file("m.qv", text);
    w.dialog.last_name().set("m.qv");
    EXPECT_EQ(w.load("m.qv"), whole) << text;
    EXPECT_EQ(w.dialog.last_name().str(), whole ? "m.qv" : "") << text;
  }
}

// A UTF-8 file from another editor reads as the code page file of the same
// text; characters the code page lacks become "?". Files that are not
// UTF-8 are code page 437, and saves write code page 437.
TEST(StorageCommands, SaveCommandAsksBeforeOverwriting) {
  WorkDir dir;
  StorageWorld w;
  ASSERT_EQ(w.enter('r', 0, 'r', "a = 1"), "");
  write_file("old.qv", "old");
  w.type("old.qv<Enter><Enter>");  // Enter alone answers no
  w.storage.save_command(SaveContent::kModel);
  EXPECT_EQ(read_file("old.qv"), "old");
  EXPECT_EQ(w.line(1), "");
  w.type("<Enter>Y");  // the last name is the default
  w.storage.save_command(SaveContent::kModel);
  EXPECT_EQ(w.message_line(), "Saving to old.qv");
  EXPECT_EQ(read_file("old.qv").substr(0, 6), "QV!2\r\n");
  EXPECT_EQ(files_in("."), std::vector<std::string>{"old.qv"});
}

TEST(StorageCommands, InterruptedSaveKeepsThePreviousFile) {
  WorkDir dir;
  StorageWorld w(Memory::kDefaultBudget, true);
  ASSERT_EQ(w.enter('r', 0, 'r', "a = 1"), "");
  write_file("m.qv", "previous");
  w.file_break = 1;
  w.type("m<Enter>Y");
  w.storage.save_command(SaveContent::kModel);
  EXPECT_EQ(w.message_line(), "Incomplete save");
  EXPECT_EQ(read_file("m.qv"), "previous");
  EXPECT_EQ(files_in("."), std::vector<std::string>{"m.qv"});
}

// A model saved with `keys` typed at the prompt, in a process whose files
// may grow to 40 bytes: true when the save said the disk was full.
bool save_on_a_full_disk(const char* keys) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{40, 40};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    StorageWorld w;
    bool ok = w.enter('r', 0, 'r', "a_long_name = b_long_name * c_long_name").empty();
    w.type(keys);
    w.storage.save_command(SaveContent::kModel);
    ::_exit(ok && w.message_line() == "Disk Space or Disk Directory Full" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StorageCommands, FailedSaveOnAFullDiskKeepsThePreviousFile) {
  WorkDir dir;
  write_file("m.qv", "previous");
  EXPECT_TRUE(save_on_a_full_disk("m<Enter>Y"));
  EXPECT_EQ(read_file("m.qv"), "previous");
  EXPECT_EQ(files_in("."), std::vector<std::string>{"m.qv"});
}

TEST(StorageCommands, InterruptedSaveToANewNameLeavesNoFile) {
  for (SaveContent what : {SaveContent::kModel, SaveContent::kVariables, SaveContent::kUnits}) {
    WorkDir dir;
    StorageWorld w(Memory::kDefaultBudget, true);
    ASSERT_EQ(w.enter('r', 0, 'r', "a = 1"), "");
    w.file_break = 1;
    w.type("new<Enter>");
    w.storage.save_command(what);
    EXPECT_EQ(w.message_line(), "Incomplete save");
    EXPECT_EQ(files_in("."), std::vector<std::string>{});
  }
}

TEST(StorageCommands, FailedSaveToANewNameOnAFullDiskLeavesNoFile) {
  WorkDir dir;
  EXPECT_TRUE(save_on_a_full_disk("new<Enter>"));
  EXPECT_EQ(files_in("."), std::vector<std::string>{});
}

TEST(StorageCommands, LoadCommandTakesEveryChosenFile) {
  WorkDir dir;
  StorageWorld w;
  write_file("a.qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
  write_file("b.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
  // b gets number 2 and a number 1: a is loaded first, then b merged after it.
  w.type("*<Enter><Down>2<Up>1<Enter>");
  w.storage.load_command();
  ASSERT_NE(w.rule_row(1), nullptr) << w.message_line();
  EXPECT_EQ(w.rule_row(0)->text->view(), "a = 1");
  EXPECT_EQ(w.rule_row(1)->text->view(), "b = 2");
  EXPECT_FALSE(w.dialog.has_selections());
}

TEST(StorageCommands, StartUpLoadAddsTheExtension) {
  WorkDir dir;
  write_file("loan.qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
  StorageWorld w;
  w.storage.load_startup("LOAN");
  EXPECT_EQ(w.message_line(), "Loading LOAN.QV: RULE SHEET");
  ASSERT_NE(w.rule_row(0), nullptr);
  EXPECT_EQ(w.dialog.last_name().view(), "LOAN");

  StorageWorld missing;
  missing.storage.load_startup("nothing");
  EXPECT_EQ(missing.message_line(), "File Does Not Exist");
}

// A model in a deep folder: loaded from its full path, and saved back to
// that path (the last name is kept whole).
TEST(StorageCommands, ALongPathIsLoadedAndSavedBack) {
  WorkDir dir;
  std::string path = "deep";
  while (path.size() < 300) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    path += "/a_rather_long_folder_name";
  }
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  path += "/loan";
  write_file(path + ".qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
  StorageWorld w;
  ASSERT_TRUE(w.storage.load_startup(path)) << w.message_line();
  ASSERT_NE(w.rule_row(0), nullptr);
  ASSERT_EQ(w.enter('r', 1, 'r', "b = 2"), "");
  w.type("<Enter>Y");  // the default name, then yes to the overwrite
  w.storage.save_command(SaveContent::kModel);
  EXPECT_NE(read_file(path + ".qv").find("b = 2"), std::string::npos) << w.message_line();
}

}  // namespace
}  // namespace calvox::testing
