/*
 * Turns a stop token into an interruptible wait and an exception.
 */
#include "common/stop.h"

#include <condition_variable>
#include <mutex>

namespace qiravox {

bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up cannot end the wait early.
    return wake.wait_for(lock, stop, duration, [] { return false; }) || stop.stop_requested();
}

void throw_if_stopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw JobStopped{};
}

} // namespace qiravox
