// Ctrl-C in the console: the first interrupt sets the job's stop flag, as the
// stop button does; the second ends the process at once with status 130.
#pragma once

#include <atomic>

namespace qiravox {

inline constexpr int INTERRUPTED_EXIT_CODE = 130;

// Installs the process-wide handler; `stop_flag` must outlive the process's
// use of it. Call once, from the main thread.
void install_interrupt_handler(std::atomic_bool& stop_flag);

// Keeps Ctrl-C away from the calling thread and from the child processes it
// starts (they inherit the blocked signal), so that ffmpeg finishes its work
// on a stop as it does when the stop button is pressed. No-op on Windows.
void block_interrupts_in_this_thread();

} // namespace qiravox
