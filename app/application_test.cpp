// Whole-program runs on key scripts, in process: files that fail at every
// platform call, the break key at every stage of a save and a load, and
// long work broken off. Each run plays its keys into a real Application on
// the headless back end in a fresh working directory and reads the screens
// it prints, as the key-script player does.

#include "app/application.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless_backend.h"
#include "console/key_script.h"
#include "storage/storage_test_world.h"

namespace calvox {
namespace {

using testing::crlf;
using testing::files_in;
using testing::read_file;
using testing::WorkDir;
using testing::write_file;

// One run of the program on a key script: the screens it prints at every
// <dump> and when it leaves.
class Session {
 public:
  explicit Session(std::string_view keys, std::size_t budget = Memory::kDefaultBudget)
      : out_(::open_memstream(&text_, &size_)),
        backend_(parse_key_script(keys).items, out_, nullptr, false, break_flag),
        app(backend_, budget, break_flag) {
    app.program.exit = [](int) {};
  }
  ~Session() {
    if (out_) std::fclose(out_);
    std::free(text_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the program (loading `model` when given) and plays every key.
  void play(const std::optional<std::string>& model = std::nullopt) {
    app.program.start(model, false);
    app.program.main_loop();
    std::fflush(out_);
    const std::string all(text_, size_);
    for (std::size_t at = all.find("=== screen\n"); at != std::string::npos;) {
      const std::size_t next = all.find("=== screen\n", at + 1);
      std::vector<std::string> rows;
      std::size_t line = at + 11;
      for (int r = 0; r < kScreenRows && line < all.size(); ++r) {
        const std::size_t end = all.find('\n', line);
        rows.push_back(all.substr(line, end - line));
        line = end + 1;
      }
      screens.push_back(std::move(rows));
      at = next;
    }
  }

  // Row r of screen n (the last screen when n is -1).
  std::string row(int n, int r) const {
    const auto& s = n < 0 ? screens.back() : screens.at(static_cast<std::size_t>(n));
    return s.at(static_cast<std::size_t>(r));
  }

  std::atomic<int> break_flag{0};

 private:
  // What the player printed (open_memstream keeps text_ and size_ up to date).
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* out_;
  HeadlessBackend backend_;

 public:
  Application app;
  std::vector<std::vector<std::string>> screens;
};

// A fault hook over the files of the model (the help and configuration
// files are left alone): it records every call and calls `act` with the
// call's index and kind, whose answer is the hook's.
class ModelFileCalls final : public FileFaults {
 public:
  std::function<int(int index, FileCall call)> act;
  std::vector<FileCall> calls;
  // Only the calls on files whose name holds this, when it is set.
  std::string only;

  int before(FileCall call, std::string_view path) override {
    if (path.find("CALVOX.") != std::string_view::npos) return 0;
    if (!only.empty() && path.find(only) == std::string_view::npos) return 0;
    calls.push_back(call);
    return act ? act(static_cast<int>(calls.size()) - 1, call) : 0;
  }
};

// A model with every section and window lines, big enough that it is read
// in several pieces: 32 variables with units and comments, two conversions,
// 24 rules with comments.
std::string big_model() {
  std::vector<std::string> lines = {"QV!2", "=v"};
  for (int i = 1; i <= 32; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& l :
         {"#" + n, std::string(":n"), "x" + n, std::string(":u"), std::string("ft"),
          std::string(":c"), "comment " + n + " " + std::string(140, 'c')})
      lines.push_back(l);
  }
  lines.insert(lines.end(), {"=u", "#1", ":f", "ft", ":t", "in", ":m", "12", "#2", ":f", "m", ":t",
                             "cm", ":m", "100", "=r"});
  for (int i = 1; i <= 24; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("#" + n);
    lines.push_back(":r");
    lines.push_back("x" + n + " = x" + std::to_string(i + 1) + " + 1  \"" + std::string(150, 'r'));
  }
  lines.push_back("%Tv,f,0,1,0,1,0");
  lines.push_back("%Or,f,0,1,0,1,0");
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A small model with every section and window lines.
std::string small_model() {
  return crlf({"QV!2",
               "=v",
               "#1",
               ":n",
               "x",
               ":v",
               "2",
               ":s",
               "i",
               ":u",
               "ft",
               ":c",
               "length",
               "#2",
               ":n",
               "y",
               "=u",
               "#1",
               ":f",
               "ft",
               ":t",
               "in",
               ":m",
               "12",
               "=r",
               "#1",
               ":r",
               "y = 2 * x",
               "#3",
               ":r",
               "\" a comment",
               "%Tv,f,1,1,0,1,0",
               "%Or,f,0,1,0,1,0"});
}

// A load's error without the line it names (" (line N)" at the end).
std::string without_line(std::string message) {
  const std::size_t at = message.rfind(" (line ");
  if (at != std::string::npos && message.back() == ')') message.erase(at);
  return message;
}

std::string error_for(FileCall call) {
  switch (call) {
    case FileCall::kOpen: return "File is Protected";
    case FileCall::kRead: return "Disk Data or I/O Error";
    case FileCall::kWrite: return "Disk Space or Disk Directory Full";
    case FileCall::kFlush: return "Disk Data or I/O Error";
    case FileCall::kClose: return "Disk Space or Disk Directory Full";
    case FileCall::kRename: return "Disk is Protected";
    case FileCall::kRemove: return "File is Protected";
  }
  return "";
}

int errno_for(FileCall call) {
  switch (call) {
    case FileCall::kOpen: return EACCES;
    case FileCall::kRead: return EIO;
    case FileCall::kWrite: return ENOSPC;
    case FileCall::kFlush: return EIO;
    case FileCall::kClose: return EDQUOT;
    case FileCall::kRename: return EROFS;
    case FileCall::kRemove: return EACCES;
  }
  return 0;
}

// The calls of a run without faults.
std::vector<FileCall> calls_of(std::string_view keys, const std::string& model_text) {
  WorkDir dir;
  write_file("m.qv", model_text);
  Session s(keys);
  ModelFileCalls hook;
  s.app.files.set_faults(&hook);
  s.play("m");
  return hook.calls;
}

// The save over the loaded model (F4, the last name, overwrite) fails at each
// of its platform calls in turn: the call's error text, the previous file as
// it was, nothing beside it; the next save writes the whole model.
TEST(ApplicationFiles, ASaveThatFailsAtAnyCallKeepsThePreviousFile) {
  const std::string model = small_model();
  const std::string keys = "<F4><Enter>Y<dump><F4><Enter>Y<dump>";
  const std::vector<FileCall> all = calls_of(keys, model);
  std::string saved;
  {
    WorkDir dir;
    write_file("m.qv", model);
    Session s("<F4><Enter>Y");
    s.play("m");
    saved = read_file("m.qv");
  }
  int load_calls = 0;
  while (all[static_cast<std::size_t>(load_calls)] != FileCall::kClose) ++load_calls;
  ++load_calls;
  const int save_calls = (static_cast<int>(all.size()) - load_calls) / 2;
  ASSERT_GT(save_calls, 5);
  for (int k = load_calls; k < load_calls + save_calls; ++k) {
    const FileCall call = all[static_cast<std::size_t>(k)];
    SCOPED_TRACE(::testing::Message() << "call " << k << " kind " << static_cast<int>(call));
    WorkDir dir;
    write_file("m.qv", model);
    Session s(keys);
    ModelFileCalls hook;
    // What the failed save left, seen as the second save begins.
    bool kept = false;
    std::vector<std::string> left;
    hook.act = [&](int index, FileCall c) {
      if (index > k && c == FileCall::kOpen && left.empty()) {
        kept = read_file("m.qv") == model;
        left = files_in(".");
      }
      return index == k ? errno_for(c) : 0;
    };
    s.app.files.set_faults(&hook);
    s.play("m");
    ASSERT_GE(s.screens.size(), 2u);
    EXPECT_EQ(s.row(0, 1), error_for(call));
    EXPECT_TRUE(kept);
    EXPECT_EQ(left, std::vector<std::string>{"m.qv"});
    // The program goes on: the second save writes the whole model.
    EXPECT_EQ(s.row(1, 1), "");
    EXPECT_TRUE(read_file("m.qv") == saved);
    EXPECT_EQ(files_in("."), std::vector<std::string>{"m.qv"});
  }
}

// The same for a save to a new name: no file under it, nothing beside it.
TEST(ApplicationFiles, ASaveToANewNameThatFailsLeavesNoFile) {
  const std::string model = small_model();
  const std::string keys = "<F4>n<Enter><dump>";
  const std::vector<FileCall> all = calls_of(keys, model);
  int first = 0;
  while (all[static_cast<std::size_t>(first)] != FileCall::kClose) ++first;
  for (int k = first + 1; k < static_cast<int>(all.size()); ++k) {
    const FileCall call = all[static_cast<std::size_t>(k)];
    SCOPED_TRACE(::testing::Message() << "call " << k << " kind " << static_cast<int>(call));
    WorkDir dir;
    write_file("m.qv", model);
    Session s(keys);
    ModelFileCalls hook;
    hook.act = [&](int index, FileCall c) { return index == k ? errno_for(c) : 0; };
    s.app.files.set_faults(&hook);
    s.play("m");
    EXPECT_EQ(s.row(0, 1), error_for(call));
    EXPECT_EQ(files_in("."), std::vector<std::string>{"m.qv"});
  }
}

// The break key before each platform call of a save: the file is either the
// previous one, with "Incomplete save", or the whole new model; never
// anything in between and never a file beside it.
TEST(ApplicationFiles, TheBreakKeyAtEveryStageOfASave) {
  const std::string model = small_model();
  for (const char* keys : {"<F4><Enter>Y<dump>", "<F4>n<Enter><dump>"}) {
    const bool replace = keys[4] == '<';
    const std::vector<FileCall> all = calls_of(keys, model);
    std::string saved;
    {
      WorkDir dir;
      write_file("m.qv", model);
      Session s(keys);
      s.play("m");
      saved = read_file(replace ? "m.qv" : "n.QV");
    }
    int first = 0;
    while (all[static_cast<std::size_t>(first)] != FileCall::kClose) ++first;
    for (int k = first + 1; k < static_cast<int>(all.size()); ++k) {
      SCOPED_TRACE(::testing::Message() << keys << " call " << k);
      WorkDir dir;
      write_file("m.qv", model);
      Session s(std::string(keys) + "x");
      ModelFileCalls hook;
      hook.act = [&](int index, FileCall) {
        if (index == k) s.break_flag = 1;
        return 0;
      };
      s.app.files.set_faults(&hook);
      s.play("m");
      const bool incomplete = s.row(0, 1) == "Incomplete save";
      const std::vector<std::string> left = files_in(".");
      if (incomplete) {
        EXPECT_TRUE(read_file("m.qv") == model);
        EXPECT_EQ(left, std::vector<std::string>{"m.qv"});
      } else {
        EXPECT_TRUE(read_file(replace ? "m.qv" : "n.QV") == saved);
        EXPECT_EQ(left.size(), replace ? 1u : 2u);
      }
      // Up to the last line written the save is abandoned.
      const bool before_close = all[static_cast<std::size_t>(k)] == FileCall::kOpen ||
                                all[static_cast<std::size_t>(k)] == FileCall::kWrite;
      EXPECT_EQ(incomplete, before_close);
      EXPECT_EQ(s.break_flag, 0);
    }
  }
}

// A directory that may not be written, for real: the save over a file in it,
// a save to a new name in it and deleting a file from it are refused as
// protected, and nothing changes in it. Root may write anywhere, so a test
// run as root plays the keys as an ordinary user.
TEST(ApplicationFiles, AReadOnlyDirectory) {
  WorkDir dir;
  const std::string model = small_model();
  ASSERT_EQ(::mkdir("ro", 0755), 0);
  write_file("ro/m.qv", model);
  if (::geteuid() == 0 && (::chown(".", 65534, 65534) != 0 || ::chown("ro", 65534, 65534) != 0 ||
                           ::chown("ro/m.qv", 65534, 65534) != 0))
    GTEST_SKIP() << "running as root without a way to hand the directory to another user";
  ASSERT_EQ(::chmod("ro", 0555), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    Session s("<F3>ro/m<Enter><F4><Enter>Y<dump><F4>ro/n<Enter><dump>/sdro/m.qv<Enter>y<dump>");
    s.play();
    std::string rows;
    for (int n = 0; n < 3; ++n) rows += s.row(n, 1) + "\n";
    const bool written =
        ::write(out[1], rows.data(), rows.size()) == static_cast<ssize_t>(rows.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(out[1]);
  std::string rows;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    rows.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod("ro", 0755);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot run as another user";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(rows, "File is Protected\nFile is Protected\nFile is Protected\n");
  EXPECT_TRUE(read_file("ro/m.qv") == model);
  EXPECT_EQ(files_in("ro"), std::vector<std::string>{"m.qv"});
}

// The break key at the file-name prompt and at the overwrite question ends
// the save before anything is written.
TEST(ApplicationFiles, TheBreakKeyAtTheSavePromptAndQuestion) {
  const std::string model = small_model();
  for (const char* keys :
       {"<F4><Break><dump>", "<F4><Enter><Break><dump>", "/ss<Break><dump>", "<F3><Break><dump>"}) {
    SCOPED_TRACE(keys);
    WorkDir dir;
    write_file("m.qv", model);
    Session s(keys);
    s.play("m");
    EXPECT_EQ(s.row(0, 1), "");
    EXPECT_TRUE(read_file("m.qv") == model);
    EXPECT_EQ(files_in("."), std::vector<std::string>{"m.qv"});
    EXPECT_EQ(s.break_flag, 0);
  }
}

// The rows of a sheet as text: a rule's text, a variable's name, a
// conversion's from and to units; "-" for an empty row.
std::vector<std::string> sheet_rows(Application& app, char letter) {
  ModelSheets& m = app.engine.model;
  const NameTable& names = app.engine.compiler.names;
  std::vector<std::string> rows;
  for (int i = 0; i < RowTable::kSlots; ++i) {
    std::string text = "-";
    if (letter == 'r') {
      if (const RuleRow* r = m.rule_sheet().row(i)) text = r->text ? r->text->str() : "";
    } else if (letter == 'v') {
      if (const VariableRecord* v = m.variable_sheet().row(i))
        text = std::string(names.name_text(v->name));
    } else if (const ConversionRow* c =
                   get_row(app.worksheet.sheets.unit_sheet(), i).as<ConversionRow>()) {
      text = std::string(names.name_text(c->from)) + ">" + std::string(names.name_text(c->to));
    }
    rows.push_back(text);
  }
  return rows;
}

// The rows of `part` are the first rows of `whole` (a row being loaded when
// the load stopped may be there or not), and the rest are empty.
bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t i = 0;
  while (i < part.size() && part[i] != "-" && part[i] == whole[i]) ++i;
  if (i < part.size() && part[i] != "-") ++i;  // the row that was being loaded
  for (; i < part.size(); ++i)
    if (part[i] != "-") return false;
  return true;
}

// What the budget holds once Reset All has cleared the model.
std::size_t memory_after_reset_all() {
  WorkDir dir;
  Session s("/rAy");
  s.play();
  return s.app.program.memory.used();
}

// A load (F3) that fails at each of its platform calls in turn: the file
// error text; the rows read so far stay, the windows are the user's, the
// model needs solving; Reset All gives back every byte.
TEST(ApplicationFiles, ALoadThatFailsAtAnyCall) {
  const std::string model = big_model();
  const std::size_t empty = memory_after_reset_all();
  const std::string keys = "<F3>m<Enter><dump>/rAy";
  std::vector<FileCall> all;
  std::vector<std::vector<std::string>> whole;
  std::vector<std::string> first_screen;
  {
    WorkDir dir;
    write_file("m.qv", model);
    Session s("<dump><F3>m<Enter><dump>");
    ModelFileCalls hook;
    s.app.files.set_faults(&hook);
    s.play();
    all = hook.calls;
    for (char letter : {'v', 'u', 'r'}) whole.push_back(sheet_rows(s.app, letter));
    first_screen = s.screens.front();
  }
  ASSERT_GT(std::count(all.begin(), all.end(), FileCall::kRead), 3);
  for (int k = 0; k < static_cast<int>(all.size()); ++k) {
    const FileCall call = all[static_cast<std::size_t>(k)];
    SCOPED_TRACE(::testing::Message() << "call " << k << " kind " << static_cast<int>(call));
    WorkDir dir;
    write_file("m.qv", model);
    Session s(keys);
    ModelFileCalls hook;
    std::vector<std::vector<std::string>> rows;
    // An open that fails is tried again for reading and under another
    // letter case: a file that cannot be opened refuses them all.
    hook.act = [&](int index, FileCall c) {
      if (index == k || (call == FileCall::kOpen && c == FileCall::kOpen && index > k))
        return errno_for(c);
      return 0;
    };
    // The sheets as the failed load left them, seen when Reset All is asked.
    s.app.program.keyboard.on_event = [&](int key) {
      if (key == '/' && rows.empty())
        for (char letter : {'v', 'u', 'r'}) rows.push_back(sheet_rows(s.app, letter));
    };
    s.app.files.set_faults(&hook);
    s.play();
    const std::string message = without_line(s.row(0, 1));
    if (call == FileCall::kClose) {
      EXPECT_EQ(message, "Disk-Related Software Error");
      EXPECT_EQ(rows, whole);
    } else {
      EXPECT_EQ(message, error_for(call));
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(is_prefix(rows[i], whole[i])) << i;
      // No window lines were read: the windows are as they were.
      for (int r : {2, 13, 14}) EXPECT_EQ(s.row(0, r), first_screen[r]) << r;
    }
    // The load changed the model once its signature was read. It reads the
    // file twice: through once to tell its encoding, then to load it.
    const auto reads = std::count(all.begin(), all.end(), FileCall::kRead);
    const auto first_read = std::find(all.begin(), all.end(), FileCall::kRead) - all.begin();
    if (call != FileCall::kOpen && k > first_read + reads / 2) {
      EXPECT_EQ(s.row(0, 0).substr(78), "F9");
    }
    EXPECT_EQ(s.app.program.memory.used(), empty);
  }
}

// Files chosen in the Disk Index load one after another; one that cannot
// be opened shows its error and ends the load, one that stops the load with
// a read error ends it too: the files before it stay loaded.
TEST(ApplicationFiles, TheChosenFilesStopAtOneThatFails) {
  for (const FileCall call : {FileCall::kOpen, FileCall::kRead}) {
    SCOPED_TRACE(static_cast<int>(call));
    WorkDir dir;
    write_file("a.qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
    write_file("b.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
    write_file("c.qv", crlf({"QV!2", "=r", "#1", ":r", "c = 3"}));
    Session s("<F3>*<Enter>1<Down>2<Down>3<Enter><dump>");
    ModelFileCalls hook;
    hook.only = "b.qv";
    hook.act = [&](int, FileCall c) { return c == call ? errno_for(c) : 0; };
    s.app.files.set_faults(&hook);
    s.play();
    EXPECT_EQ(without_line(s.row(0, 1)), error_for(call));
    const std::vector<std::string> rules = sheet_rows(s.app, 'r');
    EXPECT_EQ(rules[0], "a = 1");
    EXPECT_EQ(rules[1], "-");
  }
}

// The break key before each platform call of a load: "Incomplete load" and
// the title of the sheet being read, the rows read so far, nothing leaked.
TEST(ApplicationFiles, TheBreakKeyAtEveryStageOfALoad) {
  const std::string model = big_model();
  const std::size_t empty = memory_after_reset_all();
  std::vector<FileCall> all;
  std::vector<std::vector<std::string>> whole;
  {
    WorkDir dir;
    write_file("m.qv", model);
    Session s("<F3>m<Enter>");
    ModelFileCalls hook;
    s.app.files.set_faults(&hook);
    s.play();
    all = hook.calls;
    for (char letter : {'v', 'u', 'r'}) whole.push_back(sheet_rows(s.app, letter));
  }
  std::vector<std::string> messages;
  for (int k = 0; k < static_cast<int>(all.size()); ++k) {
    SCOPED_TRACE(::testing::Message() << "call " << k);
    WorkDir dir;
    write_file("m.qv", model);
    Session s("<F3>m<Enter><dump>/rAy");
    ModelFileCalls hook;
    std::vector<std::vector<std::string>> rows;
    hook.act = [&](int index, FileCall) {
      if (index == k) s.break_flag = 1;
      return 0;
    };
    s.app.program.keyboard.on_event = [&](int key) {
      if (key == '/' && rows.empty())
        for (char letter : {'v', 'u', 'r'}) rows.push_back(sheet_rows(s.app, letter));
    };
    s.app.files.set_faults(&hook);
    s.play();
    const std::string message = without_line(s.row(0, 1));
    messages.push_back(message);
    if (all[static_cast<std::size_t>(k)] == FileCall::kClose) {
      // Too late to stop the load: it is complete.
      EXPECT_EQ(message, "");
      EXPECT_EQ(rows, whole);
    } else {
      EXPECT_EQ(message.substr(0, 15), "Incomplete load");
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(is_prefix(rows[i], whole[i])) << i;
    }
    EXPECT_EQ(s.app.program.memory.used(), empty);
  }
  // The load stopped before the first section and inside each of them.
  for (const char* want :
       {"Incomplete load", "Incomplete load: VARIABLE SHEET", "Incomplete load: RULE SHEET"})
    EXPECT_NE(std::find(messages.begin(), messages.end(), want), messages.end()) << want;
}

// Eight cube roots found by Newton iteration from guesses of 3: seven
// iterations of nine direct solves each.
std::string iterative_model() {
  std::vector<std::string> lines = {"QV!2", "=v"};
  for (int i = 1; i <= 8; ++i)
    for (const std::string& l :
         {"#" + std::to_string(i), std::string(":n"), "x" + std::to_string(i), std::string(":v"),
          std::string("3"), std::string(":s"), std::string("g")})
      lines.push_back(l);
  lines.push_back("=r");
  for (int i = 1; i <= 8; ++i) {
    const std::string x = "x" + std::to_string(i);
    lines.push_back("#" + std::to_string(i));
    lines.push_back(":r");
    lines.push_back(x + "*" + x + "*" + x + " = " + std::to_string(i + 1));
  }
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Every n-th of the numbers 1 to count, and the first few.
std::vector<int> spread(int count, int samples) {
  std::vector<int> out;
  const int stride = std::max(1, count / samples);
  for (int n = 1; n <= count; n += n < 12 ? 1 : stride) out.push_back(n);
  out.push_back(count);
  return out;
}

// The break key at any point of a long iterative solve ends it: the model
// needs solving again, no equation is left turned into a residual, the break
// is taken; the next solve finds the solution.
TEST(ApplicationLongWork, TheBreakKeyAnywhereInAnIterativeSolve) {
  const std::string model = iterative_model();
  int total = 0;
  std::vector<std::string> solved;
  {
    WorkDir dir;
    write_file("it.qv", model);
    Session s("<F9><dump>");
    s.app.engine.direct.break_pending = [&] { return ++total < 0; };
    s.play("it");
    ASSERT_EQ(s.row(0, 0).substr(78), "OK");
    for (int r = 4; r < 12; ++r) solved.push_back(s.row(0, r));
  }
  ASSERT_GT(total, 500);
  for (int n : spread(total, 60)) {
    SCOPED_TRACE(::testing::Message() << "poll " << n << " of " << total);
    WorkDir dir;
    write_file("it.qv", model);
    Session s("<F9><dump><F9><dump>");
    int polls = 0;
    DirectSolver& direct = s.app.engine.direct;
    auto poll = direct.break_pending;
    direct.break_pending = [&, poll] {
      if (++polls == n) s.break_flag = 1;
      return poll && poll();
    };
    // The model as the broken solve left it, seen as the second F9 is read.
    bool residual_left = false;
    int iteration = 0;
    int flag = -1;
    s.app.program.keyboard.on_event = [&](int) {
      if (flag >= 0) return;
      flag = s.break_flag;
      iteration = direct.iteration_number;
      for (int i = 0; i < 24; ++i)
        if (const RuleRow* r = s.app.engine.model.rule_sheet().row(i); r && r->residual)
          residual_left = true;
    };
    s.play("it");
    ASSERT_EQ(s.screens.size(), 3u);
    EXPECT_EQ(s.row(0, 0).substr(78), "F9");
    EXPECT_FALSE(residual_left);
    EXPECT_EQ(iteration, -1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(s.row(1, 0).substr(78), "OK");
    for (int r = 4; r < 12; ++r) EXPECT_EQ(s.row(1, r), solved[static_cast<std::size_t>(r - 4)]);
  }
}

// The lines of a print file, without their CR LF.
std::vector<std::string> print_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Prints the whole variable sheet of the big model: 66 lines.
constexpr const char* kPrintKeys = "<dump>/p<End><Enter><dump>";

// The break key before any line of a print: printing stops after that line
// without a message, the screen comes back as it was, the break is taken.
TEST(ApplicationLongWork, TheBreakKeyAnywhereInAPrint) {
  const std::string model = big_model();
  std::vector<std::string> whole;
  {
    WorkDir dir;
    write_file("m.qv", model);
    Session s(kPrintKeys);
    s.app.commands.printer.device = "p.prn";
    s.play("m");
    whole = print_lines("p.prn");
  }
  ASSERT_EQ(whole.size(), 66u);
  for (int k = 0; k < 66; ++k) {
    SCOPED_TRACE(::testing::Message() << "line " << k);
    WorkDir dir;
    write_file("m.qv", model);
    Session s(kPrintKeys);
    s.app.commands.printer.device = "p.prn";
    ModelFileCalls hook;
    hook.only = "p.prn";
    int writes = 0;
    hook.act = [&](int, FileCall c) {
      if (c == FileCall::kWrite && writes++ == k) s.break_flag = 1;
      return 0;
    };
    s.app.files.set_faults(&hook);
    s.play("m");
    const std::vector<std::string> printed = print_lines("p.prn");
    EXPECT_EQ(printed, std::vector<std::string>(whole.begin(), whole.begin() + k + 1));
    for (int r = 1; r < kScreenRows; ++r) EXPECT_EQ(s.row(1, r), s.row(0, r)) << r;
    EXPECT_EQ(s.break_flag, 0);
  }
}

// A print that fails at a platform call: the file error text, the lines
// written so far, the screen as it was.
TEST(ApplicationFiles, APrintThatFails) {
  const std::string model = big_model();
  struct Case {
    FileCall call;
    int nth;
    int err;
    const char* message;
    std::size_t lines;
  };
  const Case cases[] = {
      {FileCall::kOpen, 1, EACCES, "File is Protected", 0},
      {FileCall::kOpen, 1, ENOENT, "File Does Not Exist", 0},
      {FileCall::kWrite, 1, ENOSPC, "Disk Space or Disk Directory Full", 0},
      {FileCall::kWrite, 40, EIO, "Disk Data or I/O Error", 39},
      {FileCall::kWrite, 66, EFBIG, "Disk Space or Disk Directory Full", 65},
      {FileCall::kFlush, 1, EIO, "Disk Data or I/O Error", 66},
      {FileCall::kClose, 1, EIO, "Disk-Related Software Error", 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WorkDir dir;
    write_file("m.qv", model);
    Session s(kPrintKeys);
    s.app.commands.printer.device = "p.prn";
    ModelFileCalls hook;
    hook.only = "p.prn";
    int seen = 0;
    hook.act = [&](int, FileCall call) {
      if (call != c.call) return 0;
      return ++seen == c.nth ? c.err : 0;
    };
    s.app.files.set_faults(&hook);
    s.play("m");
    EXPECT_EQ(s.row(1, 1), c.message);
    for (int r = 2; r < kScreenRows; ++r) EXPECT_EQ(s.row(1, r), s.row(0, r)) << r;
    EXPECT_EQ(print_lines("p.prn").size(), c.lines);
  }
}

// What the budget holds once Reset All has cleared the model, for a budget.
std::size_t used_after_reset_all(std::size_t budget) {
  WorkDir dir;
  Session s("/rAy", budget);
  s.play();
  return s.app.program.memory.used();
}

// What a key script showed on the message line and at the status line's
// memory figure, played with budgets from too small for anything but the
// windows to enough: wherever memory runs out the program says so and goes
// on, and the Reset All at the script's end gives back every byte.
struct Shown {
  std::set<std::string> messages;
  std::set<std::string> memory_states;
};

Shown play_with_every_budget(const std::string& keys) {
  const std::string model = iterative_model();
  Shown shown;
  for (std::size_t budget = 400; budget <= 5000; budget += 40) {
    SCOPED_TRACE(::testing::Message() << "budget " << budget);
    WorkDir dir;
    write_file("it.qv", model);
    write_file("other.qv", crlf({"QV!2"}));
    Session s(keys, budget);
    s.app.commands.printer.device = "p.prn";
    s.play();
    for (std::size_t n = 0; n + 1 < s.screens.size(); ++n) {
      shown.messages.insert(without_line(s.row(static_cast<int>(n), 1)));
      shown.memory_states.insert(s.row(static_cast<int>(n), 0).substr(73, 5));
    }
    EXPECT_EQ(s.app.program.memory.used(), used_after_reset_all(budget));
  }
  return shown;
}

// A model loaded and solved by iteration, rules typed, Examine, the Disk
// Index and a save.
TEST(ApplicationMemory, LoadSolveTypeExamineListAndSaveWithEveryBudget) {
  const Shown shown = play_with_every_budget(
      "<F3>it<Enter><dump><F9><dump><Down><Down><Down><Down><Down><Down><Down><Down><Down>"
      "z = SQRT(x1) + y * 3<Enter><dump><F2><Down>(p, q) = (x1, 2) * (3, 4)<Enter><dump><F2>"
      "/eex1 * 2 + q<Enter><dump><F3>*<Enter><dump><F2><F4>s<Enter><dump>/rAy");
  for (const char* want :
       {"Out of memory", "(Edit) Out of memory", "Disk Index: not enough memory to continue",
        "Incomplete load: RULE SHEET"})
    EXPECT_TRUE(shown.messages.count(want)) << want;
  for (const char* want : {" OUT ", " LOW "}) EXPECT_TRUE(shown.memory_states.count(want)) << want;
}

// Every kind of field typed, the subsheet, conversions, block commands,
// Examine, Print and a solve.
TEST(ApplicationMemory, FieldsBlocksPrintAndSolveWithEveryBudget) {
  const Shown shown = play_with_every_budget(
      "x = y * 2 + z<Enter><dump>;5<Enter><dump><Down>3<Enter><dump><Right><Right><Right>ft<Enter>"
      "<dump><Right>a comment here<Enter><dump>><Down>2<Enter><dump><lt>=uft<Enter><dump><Right>"
      "in<Enter><dump><Right>12<Enter><dump>=v<Home>/c<Down><Enter><Down><Down><Down><Enter>"
      "<dump>/i<Enter><dump>/m<Down><Enter><Down><Down><Down><Down><Down><Down><Enter><dump>"
      "/eex*y<Enter><dump>/p<Enter><dump><F9><dump>/rAy");
  for (const char* want : {"Out of memory", "Value: 15"})
    EXPECT_TRUE(shown.messages.count(want)) << want;
  for (const char* want : {" OUT ", " LOW "}) EXPECT_TRUE(shown.memory_states.count(want)) << want;
}

}  // namespace
}  // namespace calvox
