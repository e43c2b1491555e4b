// A thread-safe FIFO of closures: posted from any thread, drained on the UI
// thread. An entry that throws is skipped; entries posted during a drain run
// in the same drain.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace qiravox {

class UiQueue {
public:
    void post(std::function<void()> call);
    // Runs entries until the queue is empty; returns how many ran.
    int drain();

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_entries;
};

} // namespace qiravox
