#pragma once
// The asynchronous flags: the only process-wide mutable state.
//
// The break key's signal handler sets the break flag and does nothing else;
// the solvers and other long operations poll it through the keyboard layer.
// A termination signal (SIGTERM, SIGHUP, SIGINT) records its number so that
// the program leaves through its normal exit path at the next key read.

#include <atomic>
#include <csignal>

namespace calvox {

static_assert(std::atomic<int>::is_always_lock_free);

extern std::atomic<int> g_break_flag;
extern std::atomic<int> g_end_signal;

// The signal that stands for Ctrl-Break: SIGQUIT, sent by Ctrl-\ on a terminal.
inline constexpr int kBreakSignal = SIGQUIT;

// Installs the handlers: kBreakSignal sets the break flag, SIGTERM, SIGHUP
// and SIGINT record themselves in g_end_signal and set the break flag too, so
// that a long computation stops and the program can leave.
void install_signal_handlers();
// The same for a run without a keyboard (a table): there the break signal
// ends the run as the termination signals do, recording itself.
void install_batch_signal_handlers();
// Gives the break and termination signals their default actions again.
void restore_signal_handlers();

// Ignores SIGXFSZ for the rest of the process, so that a write past the
// file-size limit fails with EFBIG (shown as a full disk) instead of ending
// the program. Called once at start-up, whatever the back end; the restore
// above leaves it ignored.
void ignore_file_size_signal();

}  // namespace calvox
