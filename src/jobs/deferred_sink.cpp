/*
 * Turns each report into a closure that owns copies of its arguments, then either runs it on the
 * target or keeps it for attach. One mutex covers both paths.
 */
#include "jobs/deferred_sink.h"

namespace qiravox {

void DeferredSink::set_status(const std::string& text) {
    pass([text](JobSink& sink) { sink.set_status(text); });
}

void DeferredSink::log_print(const std::string& line) {
    pass([line](JobSink& sink) { sink.log_print(line); });
}

void DeferredSink::set_progress(int value, int maximum) {
    pass([value, maximum](JobSink& sink) { sink.set_progress(value, maximum); });
}

void DeferredSink::set_progress_value(int value) {
    pass([value](JobSink& sink) { sink.set_progress_value(value); });
}

void DeferredSink::set_stop_enabled(bool enabled) {
    pass([enabled](JobSink& sink) { sink.set_stop_enabled(enabled); });
}

void DeferredSink::set_busy(bool busy) {
    pass([busy](JobSink& sink) { sink.set_busy(busy); });
}

void DeferredSink::attach(JobSink& target) {
    std::lock_guard lock(m_mutex);
    m_target = &target;
    // Replaying under the lock makes reports from other threads wait, so none overtakes a kept
    // one. The target must not call back into this object, since the mutex is not recursive.
    for (const auto& call : m_kept)
        call(target);
    m_kept.clear();
}

void DeferredSink::pass(std::function<void(JobSink&)> call) {
    std::lock_guard lock(m_mutex);
    if (m_target)
        call(*m_target);
    else
        m_kept.push_back(std::move(call));
}

} // namespace qiravox
