// Drawing the sheets: redrawing both windows in memory, and what moving the
// cursor by one field costs on a real terminal.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/keys.h"
#include "console/terminal_backend.h"
#include "sheets/model_test_world.h"
#include "sheets/test_sheet.h"
#include "sheets/windows.h"

namespace calvox {
namespace {

using testing::QueueBackend;
using testing::TestRows;

// Two windows (variables above, rules below) with every visible row filled.
struct Fixture {
  TestRows rows;
  Memory memory;
  SheetSet sheets{&memory};
  Screen screen;
  Windows windows;
  explicit Fixture(Backend& backend) : screen(backend), windows(screen, sheets, &memory) {
    rows.equip(sheets.variable_descriptor());
    rows.equip(sheets.rule_descriptor());
    for (int i = 0; i < 12; ++i) {
      std::string n = std::to_string(i);
      set_row(sheets.variable_sheet(),
              rows.make({{'s', " G"},
                         {'i', "1.2345" + n},
                         {'n', "var" + n},
                         {'o', "9.87" + n},
                         {'u', "m/s"},
                         {'c', "comment of variable " + n}}),
              i);
      set_row(sheets.rule_sheet(), rows.make({{'s', "*"}, {'r', "var" + n + " = 2*x + SIN(y)"}}),
              i);
    }
    windows.open_first_window(sheets.variable_sheet());
    windows.window_command('R');
    windows.place_cursor();
  }
};

void BM_RedrawBothWindows(benchmark::State& state) {
  QueueBackend backend;
  Fixture f(backend);
  for (auto _ : state) {
    f.windows.draw_windows();
    benchmark::DoNotOptimize(f.screen.image());
  }
}
BENCHMARK(BM_RedrawBothWindows);

void BM_CursorRightAndBack(benchmark::State& state) {
  QueueBackend backend;
  Fixture f(backend);
  f.windows.switch_command();
  for (auto _ : state) {
    f.windows.cursor_key(Key::kRight);
    f.windows.cursor_key(Key::kLeft);
  }
}
BENCHMARK(BM_CursorRightAndBack);

// Typing a rule on the rule sheet and committing it: compiling, appending its
// new variables to the variable sheet and redrawing.
void BM_CommitNewRule(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<testing::ModelWorld>();
    world->go('r', 0, 'r');
    state.ResumeTiming();
    std::string err = world->commit("x = 2*y + SIN(z) + 1");
    state.PauseTiming();
    if (!err.empty() || !world->var("z")) state.SkipWithError("the rule did not compile");
    world.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommitNewRule);

// Typing over an existing rule: compiling again and redrawing.
void BM_CommitRuleAgain(benchmark::State& state) {
  testing::ModelWorld world;
  world.go('r', 0, 'r');
  world.commit("x = 2*y + SIN(z) + 1");
  for (auto _ : state) {
    std::string err = world.commit("x = 2*y + SIN(z) + 1");
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_CommitRuleAgain);

// Typing a value into the input column: evaluating it, storing it in the
// variable's cell and redrawing the row.
void BM_CommitInputValue(benchmark::State& state) {
  testing::ModelWorld world;
  world.enter('r', 0, 'r', "x = 2*y + 1");
  world.go('v', 1, 'i');
  for (auto _ : state) {
    std::string err = world.commit("3*4 + 1");
    benchmark::DoNotOptimize(err);
  }
  if (world.shown('v', 1, 'i') != "13") state.SkipWithError("the value was not stored");
}
BENCHMARK(BM_CommitInputValue);

// Counts the bytes the terminal back end writes to a pseudo-terminal.
class PtyTerminal {
 public:
  bool open() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    std::fflush(stdout);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
          ssize_t n = read(master_, buf, sizeof buf);
          if (n > 0) bytes_ += static_cast<long>(n);
        }
      }
    });
    return true;
  }
  // Waits until the output has arrived, then returns the bytes so far.
  long settle() {
    tcdrain(STDOUT_FILENO);
    long last = -1;
    while (last != bytes_) {
      last = bytes_;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return bytes_;
  }
  void close() {
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
    ::close(saved_in_);
    ::close(saved_out_);
  }

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1, saved_out_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
};

void BM_CursorMoveTerminalBytes(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  PtyTerminal pty;
  if (!pty.open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  long total = 0, moves = 0;
  {
    TerminalBackend backend;
    if (!backend.open()) {
      pty.close();
      state.SkipWithError("the terminal back end did not start");
      return;
    }
    Fixture f(backend);
    f.screen.refresh();
    long before = pty.settle();
    for (auto _ : state) {
      f.windows.cursor_key(moves % 2 ? Key::kLeft : Key::kRight);
      f.screen.refresh();
      ++moves;
    }
    total = pty.settle() - before;
    backend.close(f.screen.image());
  }
  pty.close();
  state.counters["bytes_per_move"] =
      moves ? static_cast<double>(total) / static_cast<double>(moves) : 0;
}
BENCHMARK(BM_CursorMoveTerminalBytes)->Iterations(200);

}  // namespace
}  // namespace calvox
