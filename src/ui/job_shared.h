// What the job panel shares with its worker thread: the UI queue, the live
// choices and the stop flag. The worker holds it by shared_ptr, so it stays
// valid when the window is gone while a job still runs.
#pragma once

#include "jobs/live_choices.h"
#include "jobs/ui_queue.h"

#include <atomic>

namespace qiravox {

struct JobShared {
    UiQueue queue;
    LiveChoices choices;
    std::atomic_bool stop_flag{false};
};

// Worker threads still running in this process (read by main at exit).
std::atomic_int& running_workers();

} // namespace qiravox
