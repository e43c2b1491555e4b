/*
 * Formats times by reducing seconds to a whole number of units and splitting that with integer
 * arithmetic. Rounding is finished before the split, so no field can show 60 seconds or 1000
 * milliseconds.
 */
#include "subtitles/subtitle_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qiravox {

namespace {

struct Clock {
    long long h, m, s, frac;
};

Clock clock_of(std::int64_t units, std::int64_t per_second) {
    const std::int64_t whole = units / per_second;
    return {static_cast<long long>(whole / 3600), static_cast<long long>((whole / 60) % 60),
            static_cast<long long>(whole % 60), static_cast<long long>(units % per_second)};
}

} // namespace

std::int64_t subtitle_ms(double seconds) {
    // The negated comparison also catches NaN, which a plain "seconds <= 0.0" would let through.
    if (!(seconds > 0.0))
        return 0;
    seconds = std::min(seconds, MAX_SUBTITLE_SECONDS);
    // Only the fraction is rounded: 1.9996 gives 1 and 1000 ms, which add up to 2000.
    const double whole = std::trunc(seconds);
    // nearbyint rounds ties to even under the default rounding mode.
    const auto ms = static_cast<std::int64_t>(std::nearbyint((seconds - whole) * 1000.0));
    return static_cast<std::int64_t>(whole) * 1000 + ms;
}

std::string vtt_timefmt(double seconds) {
    const Clock c = clock_of(subtitle_ms(seconds), 1000);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", c.h, c.m, c.s, c.frac);
    return buf;
}

std::string srt_timefmt(double seconds) {
    std::string t = vtt_timefmt(seconds);
    // The point is fourth from the end however many digits the hours take.
    t[t.size() - 4] = ',';
    return t;
}

std::string time_range(const TimedText& cue) {
    return srt_timefmt(cue.start) + " --> " + srt_timefmt(cue.end);
}

std::string ass_timefmt(double seconds) {
    // 1.995 s is 1995 ms, then 199.5, which rounds to the even 200 and shows as 0:00:02.00.
    const auto cs =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(subtitle_ms(seconds)) / 10.0));
    const Clock c = clock_of(cs, 100);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%02lld", c.h, c.m, c.s, c.frac);
    return buf;
}

} // namespace qiravox
