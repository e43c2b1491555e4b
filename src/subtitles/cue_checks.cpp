#include "subtitles/cue_checks.h"

#include "common/text_util.h"
#include "subtitles/subtitle_times.h"

#include <algorithm>
#include <cmath>

namespace qiravox {

namespace {

// The time as the format shows it, in milliseconds on its step grid.
std::int64_t shown(double t, int step_ms) {
    const std::int64_t ms = subtitle_ms(t);
    if (step_ms <= 1)
        return ms;
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(ms) / step_ms)) * step_ms;
}

double seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

bool blank(const TimedText& cue) {
    return trim(std::string_view(cue.text)).empty();
}

// Order, a start at or after the previous end, and the shortest length.
void check_forward(std::vector<TimedText>& cues, int step_ms) {
    double prev_end = 0.0;
    for (TimedText& cue : cues) {
        if (blank(cue))
            continue;
        cue.start = std::max({cue.start, 0.0, prev_end});
        if (shown(cue.end, step_ms) - shown(cue.start, step_ms) < step_ms)
            cue.end = seconds(shown(cue.start, step_ms) + step_ms);
        prev_end = cue.end;
    }
}

// The recording's end, walking back while cues have to make room.
void check_end(std::vector<TimedText>& cues, double duration, int step_ms) {
    double limit = duration;
    for (auto it = cues.rbegin(); it != cues.rend(); ++it) {
        if (blank(*it))
            continue;
        if (it->end <= limit)
            return;
        it->end = limit;
        if (shown(it->end, step_ms) - shown(it->start, step_ms) < step_ms)
            it->start = std::max(0.0, seconds(shown(it->end, step_ms) - step_ms));
        limit = it->start;
    }
}

} // namespace

std::vector<TimedText> checked_cues(std::vector<TimedText> cues, double duration, int step_ms) {
    std::stable_sort(cues.begin(), cues.end(),
                     [](const TimedText& a, const TimedText& b) { return a.start < b.start; });
    check_forward(cues, step_ms);
    if (std::isfinite(duration))
        check_end(cues, duration, step_ms);
    return cues;
}

} // namespace qiravox
