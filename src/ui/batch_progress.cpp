/*
 * Turns reported events and times into the progress text of a batch. A batch runs from start() to
 * finish(); between them, each file is bracketed by file_started() and file_ended(), with
 * segments() reports counting only inside that bracket. text() asks time_left(), which combines
 * current_file_left() with the average length of the files seen so far. No clock is read here, so
 * the time points passed in should never run backwards.
 */
#include "ui/batch_progress.h"

#include <algorithm>
#include <cstdio>

namespace qiravox {

namespace {

using Clock = BatchProgress::Clock;

Clock::duration at_least_zero(Clock::duration d) {
    return std::max(d, Clock::duration::zero());
}

} // namespace

std::string format_duration(Clock::duration d) {
    // Rounding comes before the split into fields, so 59.6 s gives 1:00 and 3599.7 s gives
    // 1:00:00; a negative duration gives 0:00.
    const long long total = std::chrono::round<std::chrono::seconds>(at_least_zero(d)).count();
    char buf[32];
    if (total < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    return buf;
}

void BatchProgress::start(std::size_t files) {
    *this = BatchProgress();
    m_files = files;
}

void BatchProgress::file_started(std::size_t index, Clock::time_point now) {
    m_index = index;
    m_started = index + 1;
    m_in_file = true;
    m_file_start = now;
    m_done = 0;
    m_total = 0;
    m_busy_since.reset();
}

void BatchProgress::file_ended(Clock::time_point now) {
    // A second call for the same file is ignored, which keeps it from being counted twice in the
    // average.
    if (!m_in_file)
        return;
    m_in_file = false;
    ++m_finished;
    m_finished_time += now - m_file_start;
    m_busy_since.reset();
}

void BatchProgress::segments(int done, int total, Clock::time_point now) {
    if (!m_in_file || total <= 0)
        return;
    // The pace is measured from the first report of a file, or again from here when the number of
    // segments changes.
    if (done == 0 || total != m_total)
        m_segments_start = now;
    if (done > m_done)
        m_last_answer = now;
    m_done = done;
    m_total = total;
}

void BatchProgress::busy(bool on, Clock::time_point now) {
    if (on)
        m_busy_since = now;
    else
        m_busy_since.reset();
}

void BatchProgress::finish() {
    *this = BatchProgress();
}

// From the pace of the answered segments when there are some; otherwise
// from the files already done, less the time this one has taken.
std::optional<Clock::duration> BatchProgress::current_file_left(Clock::time_point now) const {
    if (m_total > 1 && m_done >= 1) {
        // With 4 of 10 segments answered 20 s after the start, each takes 5 s and 30 s remain; 3 s
        // after that answer the estimate is 27 s. It stops at zero when an answer is late.
        const Clock::duration per_segment = (m_last_answer - m_segments_start) / m_done;
        return at_least_zero(per_segment * (m_total - m_done) - (now - m_last_answer));
    }
    if (m_finished > 0)
        return at_least_zero(m_finished_time / static_cast<Clock::rep>(m_finished) -
                             (now - m_file_start));
    return std::nullopt;
}

std::optional<Clock::duration> BatchProgress::time_left(Clock::time_point now) const {
    if (!running())
        return std::nullopt;
    // Between two files the current one contributes nothing, and the estimate rests on the
    // finished files alone.
    std::optional<Clock::duration> current = Clock::duration::zero();
    Clock::duration known = m_finished_time;
    std::size_t count = m_finished;
    if (m_in_file) {
        current = current_file_left(now);
        if (!current)
            return std::nullopt;
        known += (now - m_file_start) + *current;
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    // Later files are taken to last as long as the average file so far,
    // counting the current one at its projected length.
    const std::size_t later = m_files > m_started ? m_files - m_started : 0;
    // Two files done in 100 s and a third 20 s in with 30 s left make 150 s over 3 files, so 50 s
    // each; with two files to come, the result is 30 + 100 = 130 s.
    return *current + known / static_cast<Clock::rep>(count) * static_cast<Clock::rep>(later);
}

std::string BatchProgress::text(Clock::time_point now) const {
    if (!running())
        return {};
    const std::size_t shown = std::min(m_index + 1, m_files);
    std::string out = "第 " + std::to_string(shown) + "/" + std::to_string(m_files) + " 个文件";
    if (m_busy_since)
        out += "，已用时 " + format_duration(now - *m_busy_since);
    if (const std::optional<Clock::duration> left = time_left(now))
        out += "，预计剩余 " + format_duration(*left);
    return out;
}

} // namespace qiravox
