/*
 * Checks the elapsed-time arithmetic from a table, then runs the whole wait against a back end
 * with a simulated clock. That clock moves only when the banner idles, so the number of idle turns
 * measures the wait exactly and no real time passes. Counters of idles and reads show how each
 * wait ended.
 */
#include "app/banner.h"

#include <gtest/gtest.h>

#include <string>

#include "app/options.h"
#include "console/headless_backend.h"

namespace calvox {
namespace {

TEST(Banner, ElapsedSecondsAcrossMinuteAndHourBoundaries) {
  struct Case {
    TimeOfDay start, now;
    int seconds;
  };
  // In the fourth case the seconds give 5 - 50 = -45 and the added minute makes 15; one hundredth
  // less borrows a second and gives 14. The last case crosses midnight: -59, less one borrowed,
  // plus 60 is 0.
  const Case cases[] = {
      {{10, 0, 0, 0}, {10, 0, 14, 99}, 14},  {{10, 0, 0, 0}, {10, 0, 15, 0}, 15},
      {{10, 0, 50, 50}, {10, 1, 5, 49}, 14}, {{10, 0, 50, 50}, {10, 1, 5, 50}, 15},
      {{10, 59, 55, 0}, {11, 0, 10, 0}, 15}, {{23, 59, 59, 99}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(banner_elapsed_seconds(c.start, c.now), c.seconds)
        << c.start.minute << ":" << c.start.second << " -> " << c.now.minute << ":" << c.now.second;
}

// A back end whose clock moves on by a step at every idle turn and which can
// hold a key from the start or produce one after some turns.
class BannerBackend : public HeadlessBackend {
 public:
  // The clock captures this object and reads its time at each call, so the object must stay where
  // it was built.
  BannerBackend() : HeadlessBackend({}, nullptr, nullptr) {
    clock = [this] { return now; };
  }
  // A key_after of -1 means no later key; 0 or more offers one from that idle turn on, until it is
  // read.
  bool key_available() override { return waiting || (key_after >= 0 && idles >= key_after); }
  int read_key() override {
    ++reads;
    waiting = false;
    key_after = -1;
    return 'x';
  }
  // The carry stops at the minute, so a test must not run past minute 59.
  void idle() override {
    ++idles;
    now.hundredths += 10;
    if (now.hundredths >= 100) {
      now.hundredths -= 100;
      if (++now.second == 60) {
        now.second = 0;
        ++now.minute;
      }
    }
  }
  TimeOfDay now{9, 41, 53, 20};
  bool waiting = false;
  int key_after = -1;
  int idles = 0, reads = 0;
};

TEST(Banner, TimesOutAfterFifteenSecondsAcrossAMinuteBoundary) {
  BannerBackend backend;
  Screen screen(backend);
  run_banner(screen, backend);
  // 150 turns of ten hundredths are 15 seconds: 9:41:53.20 becomes 9:42:08.20.
  EXPECT_EQ(backend.idles, 150);
  EXPECT_EQ(backend.now.minute, 42);
  EXPECT_EQ(backend.now.second, 8);
  EXPECT_EQ(backend.reads, 0);
  EXPECT_EQ(screen.cell(14 + 1, 9).ch, 0xDB) << "the logo is drawn";
}

TEST(Banner, AKeyEndsTheWaitAndIsDiscarded) {
  BannerBackend backend;
  backend.key_after = 20;
  Screen screen(backend);
  run_banner(screen, backend);
  EXPECT_EQ(backend.idles, 20);
  EXPECT_EQ(backend.reads, 1);
}

TEST(Banner, AKeyAlreadyWaitingSkipsTheBanner) {
  BannerBackend backend;
  backend.waiting = true;
  Screen screen(backend);
  run_banner(screen, backend);
  EXPECT_EQ(backend.reads, 1);
  EXPECT_EQ(backend.idles, 0);
  // A drawn title would have put its "C" in this cell.
  EXPECT_EQ(screen.cell(4, 2).ch, ' ') << "nothing was drawn";
}

// One version text: the banner's first line names the version --version
// prints, the build's.
TEST(Banner, NamesTheVersionOfVersion) {
  BannerBackend backend;
  Screen screen(backend);
  draw_banner(screen);
  const std::string want =
      "Calvox " + std::string(kVersion) + " - an equation-solving worksheet for the text terminal";
  std::string line;
  for (std::size_t i = 0; i < want.size(); ++i)
    line += static_cast<char>(screen.cell(4 + static_cast<int>(i), 2).ch);
  EXPECT_EQ(line, want);
  EXPECT_EQ(std::string(kVersionText), "calvox " + std::string(kVersion) + "\n");
}

}  // namespace
}  // namespace calvox
