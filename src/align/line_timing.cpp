/*
 * Turns a range of char units into one timed line, each call starting from the end the previous
 * one stored. Overlap is settled first, then the minimum length, then the bounds of the audio.
 */
#include "align/line_timing.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double kPauseForExtension = 0.05;
constexpr double kMaxExtension = 0.16;
constexpr double kExtensionShare = 0.5;
constexpr double kOverlapStep = 0.001;
constexpr double kLeastMinDuration = 0.05;

} // namespace

LineTimer::LineTimer(const std::vector<CharUnit>& units, double duration, int min_sub_ms)
    : m_units(units), m_duration(duration),
      m_min_d(std::max(kLeastMinDuration, static_cast<double>(min_sub_ms) / 1000.0)) {}

TimedText LineTimer::next(std::ptrdiff_t first, std::ptrdiff_t last, const std::string& text) {
    double st = m_units[first].start;
    double et = m_units[last].end;
    if (static_cast<std::size_t>(last) + 1 < m_units.size()) {
        const double gap = std::max(0.0, m_units[last + 1].start - m_units[last].end);
        if (gap > kPauseForExtension)
            et += std::min(kMaxExtension, gap * kExtensionShare);
    }
    if (st < m_prev_end)
        st = m_prev_end + kOverlapStep;
    if (et < st + m_min_d)
        et = st + m_min_d;
    // Clamping follows the minimum and may undercut it: in 10 s of audio, a line from 9.98 s stops
    // at 10 s.
    st = std::max(0.0, std::min(st, m_duration));
    et = std::max(0.0, std::min(et, m_duration));
    if (et <= st)
        et = std::min(m_duration, st + m_min_d);
    m_prev_end = et;
    return TimedText{st, et, text};
}

} // namespace qiravox
