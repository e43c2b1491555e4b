// How many requests of one file may be under way at once, adapted to what
// the service says: `max` at the start; an answer that says "too many
// requests" halves the limit (rounding up, never below 1) unless the limit
// was lowered after that request went out; 20 answers in a row without one
// raise it by one, up to `max`. Each change is told once through
// `on_change`, called with the new limit while the change is made, so the
// changes are told in order. Any thread.
#pragma once

#include "providers/request_retry.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

namespace qiravox {

// Answers in a row without a rate-limited one that raise the limit by one.
inline constexpr int CALM_ANSWERS_TO_GROW = 20;

class InFlightLimit final : public RequestPacer {
  public:
    // `max` below 1 counts as 1.
    InFlightLimit(int max, std::function<void(int limit)> on_change);

    // Waits until fewer requests than the limit are under way; wakes at once
    // on a stop and throws JobStopped.
    std::uint64_t acquire(const std::stop_token& stop) override;
    void release(std::uint64_t ticket, const Verdict* verdict) override;

    int limit() const;

  private:
    void change_to(int limit);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_free;
    const int m_max;
    int m_limit;
    int m_in_flight = 0;
    int m_calm_answers = 0;
    // How often the limit was lowered; a ticket is the count when its request
    // went out.
    std::uint64_t m_lowerings = 0;
    std::function<void(int)> m_on_change;
};

} // namespace qiravox
