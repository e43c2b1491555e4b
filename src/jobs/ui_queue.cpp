/*
 * Hands closures from posting threads to the draining one, with the mutex guarding the deque only.
 */
#include "jobs/ui_queue.h"

namespace qiravox {

void UiQueue::post(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(call));
}

int UiQueue::drain() {
    int ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            // The lock ends before the call runs, so an entry may itself post without deadlocking.
            std::lock_guard lock(m_mutex);
            if (m_entries.empty())
                return ran;
            call = std::move(m_entries.front());
            m_entries.pop_front();
        }
        try {
            call();
        } catch (...) {
            // A failing widget change must not stop the drain.
        }
        // Entries that threw are counted too.
        ++ran;
    }
}

} // namespace qiravox
