// A look at the job's stop request every so many steps of a hot loop: each
// step pays one increment and one comparison. With steps of a microsecond or
// less, a stop is seen within about a millisecond.
#pragma once

#include "common/stop.h"

#include <stop_token>

namespace qiravox {

class StopTicker {
  public:
    static constexpr unsigned kStepsPerLook = 1024;

    // `stop` must outlive the ticker.
    explicit StopTicker(const std::stop_token& stop) : m_stop(stop) {}

    // Throws JobStopped when a stop was requested, at every kStepsPerLook-th call.
    void step() {
        if (++m_steps == kStepsPerLook) {
            m_steps = 0;
            throw_if_stopped(m_stop);
        }
    }

  private:
    const std::stop_token& m_stop;
    unsigned m_steps = 0;
};

} // namespace qiravox
