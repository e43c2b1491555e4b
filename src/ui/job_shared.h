// What the job panel shares with its worker thread: the UI queue, the live
// choices and the stop request of the running job. The worker holds it by shared_ptr, so it stays
// valid when the window is gone while a job still runs.
#pragma once

#include "jobs/live_choices.h"
#include "jobs/ui_queue.h"

#include <atomic>
#include <stop_token>

namespace qiravox {

struct JobShared {
    UiQueue queue;
    LiveChoices choices;
    std::stop_source stop; // replaced at each start, on the UI thread
};

// Worker threads still running in this process (read by main at exit).
std::atomic_int& running_workers();

} // namespace qiravox
