// Ctrl-C in the console: the first interrupt requests the job's stop, as the
// stop button does; the second ends the process at once with status 130.
#pragma once

#include <stop_token>

namespace qiravox {

inline constexpr int INTERRUPTED_EXIT_CODE = 130;

// Installs the process-wide handling; a later call replaces `stop` and
// starts the count of interrupts again. On POSIX systems Ctrl-C is blocked
// in the calling thread and taken by a thread of its own, so call it from
// the main thread before any other thread starts: threads and child
// processes started afterwards inherit the blocked signal.
void install_interrupt_handler(std::stop_source stop);

// Keeps Ctrl-C away from the calling thread and from the child processes it
// starts (they inherit the blocked signal), so that ffmpeg finishes its work
// on a stop as it does when the stop button is pressed. No-op on Windows.
void block_interrupts_in_this_thread();

} // namespace qiravox
