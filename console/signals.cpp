/*
 * Turns signals into stores to two atomics, work a handler may do at any moment, and leaves acting
 * on them to the code that polls.
 */
#include "console/signals.h"

#include <signal.h>

namespace calvox {

std::atomic<int> g_break_flag{0};
std::atomic<int> g_end_signal{0};

namespace {

extern "C" void on_break_signal(int) { g_break_flag.store(1); }

extern "C" void on_end_signal(int sig) {
  // Stored before the break flag, so code that sees the flag raised here also finds the signal
  // number.
  g_end_signal.store(sig);
  g_break_flag.store(1);
}

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns and sees the flag
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  set_handler(kBreakSignal, on_break_signal);
  for (int sig : kEndSignals) set_handler(sig, on_end_signal);
}

void install_batch_signal_handlers() {
  install_signal_handlers();
  // Replaces the break handler installed by the call above, so the order of the two matters.
  set_handler(kBreakSignal, on_end_signal);
}

void restore_signal_handlers() {
  signal(kBreakSignal, SIG_DFL);
  for (int sig : kEndSignals) signal(sig, SIG_DFL);
}

void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace calvox
