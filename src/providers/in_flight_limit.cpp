/*
 * Holds callers back at an adaptive limit: acquire takes a slot and a ticket, and release gives
 * both back with the verdict that moves the limit.
 */
#include "providers/in_flight_limit.h"

#include "common/stop.h"

#include <algorithm>

namespace qiravox {

InFlightLimit::InFlightLimit(int max, std::function<void(int limit)> on_change)
    : m_max(std::max(1, max)), m_limit(m_max), m_on_change(std::move(on_change)) {}

std::uint64_t InFlightLimit::acquire(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    if (!m_free.wait(lock, stop, [&] { return m_in_flight < m_limit; }))
        throw JobStopped{};
    ++m_in_flight;
    return m_lowerings;
}

// A null verdict frees the slot but leaves the limit and the run of calm answers as they are.
void InFlightLimit::release(std::uint64_t ticket, const Verdict* verdict) {
    std::lock_guard lock(m_mutex);
    --m_in_flight;
    if (verdict && verdict->kind == AnswerKind::RateLimited) {
        m_calm_answers = 0;
        // Requests sent before the last lowering were sent under a higher
        // limit; their refusals are answered by that lowering already.
        if (ticket == m_lowerings && m_limit > 1) {
            ++m_lowerings;
            // From 5 the steps are 3, 2, 1.
            change_to((m_limit + 1) / 2);
        }
    } else if (verdict && ++m_calm_answers >= CALM_ANSWERS_TO_GROW) {
        m_calm_answers = 0;
        if (m_limit < m_max)
            change_to(m_limit + 1);
    }
    m_free.notify_all();
}

int InFlightLimit::limit() const {
    std::lock_guard lock(m_mutex);
    return m_limit;
}

// Needs m_mutex held; on_change runs under it, so calling limit() or acquire() from there would
// lock it twice.
void InFlightLimit::change_to(int limit) {
    m_limit = limit;
    if (m_on_change)
        m_on_change(limit);
}

} // namespace qiravox
