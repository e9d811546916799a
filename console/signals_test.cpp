#include "console/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace calvox {
namespace {

// What each signal leaves in the flags, with the handlers of the program
// (the break signal is the break key) and of a table (it ends the run).
TEST(Signals, FlagsLeftBySignals) {
  struct Case {
    bool batch;
    int sig;
    int end_signal;
  };
  const Case cases[] = {
      {false, SIGQUIT, 0},      {false, SIGINT, SIGINT},  {false, SIGTERM, SIGTERM},
      {false, SIGHUP, SIGHUP},  {true, SIGQUIT, SIGQUIT}, {true, SIGINT, SIGINT},
      {true, SIGTERM, SIGTERM}, {true, SIGHUP, SIGHUP},
  };
  for (const Case& c : cases) {
    g_break_flag.store(0);
    g_end_signal.store(0);
    if (c.batch)
      install_batch_signal_handlers();
    else
      install_signal_handlers();
    ::raise(c.sig);
    restore_signal_handlers();
    EXPECT_EQ(g_break_flag.load(), 1) << c.sig << (c.batch ? " batch" : "");
    EXPECT_EQ(g_end_signal.load(), c.end_signal) << c.sig << (c.batch ? " batch" : "");
  }
  g_break_flag.store(0);
  g_end_signal.store(0);
}

}  // namespace
}  // namespace calvox
