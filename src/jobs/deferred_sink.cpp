/*
 * Queues events until a target is attached, then forwards them under one mutex, so later events
 * wait for the replay.
 */
#include "jobs/deferred_sink.h"

namespace qiravox {

void DeferredSink::post(const JobEvent& event) {
    std::lock_guard lock(m_mutex);
    if (m_target)
        m_target->post(event);
    else
        m_kept.push_back(event);
}

void DeferredSink::attach(JobSink& target) {
    // Held during the replay, so the target's post must not call back into this object.
    std::lock_guard lock(m_mutex);
    m_target = &target;
    for (const JobEvent& event : m_kept)
        target.post(event);
    m_kept.clear();
}

} // namespace qiravox
