// Interrupts in the console. Ctrl-C, SIGTERM and SIGHUP request the job's
// stop, as the stop button does; a second one ends the process at once. A
// termination signal whose stop has not ended the process within two seconds
// ends it as well. Every way out that does not unwind runs the exit clean-up
// first, so no child process and no temporary file outlives the process.
#pragma once

#include <stop_token>

namespace qiravox {

inline constexpr int INTERRUPTED_EXIT_CODE = 130;

// Installs the process-wide handling; a later call replaces `stop` and
// starts the count of interrupts again. On POSIX systems the signals are
// blocked in the calling thread and taken by a thread of their own, so call
// it from the main thread before any other thread starts: threads started
// afterwards inherit the blocked signals.
void install_interrupt_handler(std::stop_source stop);

// Blocks the signals that the listening thread takes in the calling thread,
// so that they always reach that thread. No-op on Windows.
void block_interrupts_in_this_thread();

} // namespace qiravox
