// The status line's account of a running batch: which file of how many, how
// long a step of unknown length has been running, and the time left as
// estimated from the segments answered so far and the files already done.
// Pure: the caller passes the times. UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace qiravox {

class BatchProgress {
  public:
    using Clock = std::chrono::steady_clock;

    void start(std::size_t files);
    void file_started(std::size_t index, Clock::time_point now);
    // The current file is over, whatever its outcome.
    void file_ended(Clock::time_point now);
    // `done` of `total` segments of the current file are answered.
    void segments(int done, int total, Clock::time_point now);
    void busy(bool on, Clock::time_point now);
    void finish();

    bool running() const { return m_files > 0; }
    // "第 2/5 个文件", then "已用时 0:42" while a step is busy and
    // "预计剩余 3:10" once there is something to estimate from, joined by
    // "，". Empty when no batch runs.
    std::string text(Clock::time_point now) const;
    // The estimated time left, when there is something to estimate from.
    std::optional<Clock::duration> time_left(Clock::time_point now) const;

  private:
    std::optional<Clock::duration> current_file_left(Clock::time_point now) const;

    std::size_t m_files = 0;
    std::size_t m_index = 0;
    std::size_t m_started = 0; // files begun so far
    bool m_in_file = false;
    Clock::time_point m_file_start{};
    std::size_t m_finished = 0;
    Clock::duration m_finished_time{};
    // Segments of the current file: when the count became known, and the
    // latest answer.
    int m_done = 0;
    int m_total = 0;
    Clock::time_point m_segments_start{};
    Clock::time_point m_last_answer{};
    std::optional<Clock::time_point> m_busy_since;
};

// "m:ss" below an hour, "h:mm:ss" from there, of whole seconds.
std::string format_duration(BatchProgress::Clock::duration d);

} // namespace qiravox
