// Test fixture: a stop that comes while a request waits to be tried again.
// The run's log hands its first "[WARN]" line (a try failed, the back-off
// wait has begun) to this; 100 ms later the stop is requested, and the
// moment it was is kept, so a test can tell how soon the run ended after.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace qiravox::test {

class StopOnWarning {
  public:
    using Clock = std::chrono::steady_clock;

    // The log to give the run.
    std::function<void(const std::string&)> log() {
        return [this](const std::string& line) {
            if (line.starts_with("[WARN]") && !m_stopper.joinable())
                m_stopper = std::jthread([this] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    m_sent = Clock::now();
                    m_stop.request_stop();
                });
        };
    }

    std::stop_token token() const { return m_stop.get_token(); }

    // When the stop was requested; waits for it. Call after the run returned.
    Clock::time_point sent() {
        if (m_stopper.joinable())
            m_stopper.join();
        return m_sent;
    }

  private:
    std::stop_source m_stop;
    Clock::time_point m_sent{};
    std::jthread m_stopper; // last: joined before the members it uses go
};

} // namespace qiravox::test
