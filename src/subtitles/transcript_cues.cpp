/*
 * Places the cues in one forward pass, with last_end carrying the end of the latest cue to the
 * next entry. Entries are therefore expected in time order. The tail is stretched only after the
 * pass, when the last cue is known.
 */
#include "subtitles/transcript_cues.h"

#include "common/text_util.h"
#include "subtitles/subtitle_times.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double kMinCueLength = 0.2;
constexpr double kMaxTailGap = 3.0;
constexpr std::size_t kTwoDigitHourTime = 12; // "HH:MM:SS,mmm"

// The tail rule rewrites the last time line only where both of its times
// have two-digit hours.
bool tail_rule_applies(const TimedText& cue) {
    // From 100 hours on the text has 13 characters and the rule no longer applies.
    return srt_timefmt(cue.start).size() == kTwoDigitHourTime &&
           srt_timefmt(cue.end).size() == kTwoDigitHourTime;
}

} // namespace

std::vector<TimedText> cues_from_entries(const std::vector<TimedText>& entries, double duration,
                                         double pad) {
    std::vector<TimedText> cues;
    double last_end = 0.0;
    for (const TimedText& entry : entries) {
        std::string text = trim(std::string_view(entry.text));
        if (text.empty())
            continue;
        double st = std::max(0.0, entry.start - pad);
        double et = std::min(duration, entry.end + pad);
        // With a pad of 0.05, entries 1–2 and 2–3 would overlap: the first ends at 2.05, so the
        // second starts there, not at 1.95.
        if (st < last_end)
            st = last_end;
        if (et <= st)
            et = std::min(duration, st + kMinCueLength);
        last_end = et;
        cues.push_back(TimedText{st, et, std::move(text)});
    }
    if (!cues.empty()) {
        // With a duration of 60, a last end of 58 is moved to 60, but one of 56 stays.
        const double tail_gap = duration - last_end;
        if (tail_gap > 0.0 && tail_gap <= kMaxTailGap && tail_rule_applies(cues.back()))
            cues.back().end = duration;
    }
    return cues;
}

} // namespace qiravox
