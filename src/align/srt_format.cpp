/*
 * Turns timed texts into SRT text in two stages: cues_from_entries settles the times, then
 * build_srt_from_entries numbers and prints the cues it gets back. The times come from one forward
 * pass in entry order, where the end of each cue limits the start of the next; only the last end
 * is revised after the pass. Arrows are rewritten while printing, so the cues themselves still
 * hold them.
 */
#include "align/srt_format.h"

#include "align/subtitle_times.h"
#include "common/text_util.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double kMinCueLength = 0.2;
constexpr double kMaxTailGap = 3.0;
constexpr std::size_t kTwoDigitHourTime = 12; // "HH:MM:SS,mmm"

// The tail rule rewrites the last time line only where both of its times
// have two-digit hours.
bool tail_rule_applies(const TimedText& cue) {
    return srt_timefmt(cue.start).size() == kTwoDigitHourTime &&
           srt_timefmt(cue.end).size() == kTwoDigitHourTime;
}

} // namespace

std::string srt_timefmt(double seconds) {
    std::string t = vtt_timefmt(seconds);
    // Counted from the end because the hours may take more than two digits; a text under four
    // characters would put the index out of range.
    t[t.size() - 4] = ',';
    return t;
}

std::string srt_cue_text(std::string_view text) {
    const std::string line = one_line(text);
    if (line.find("-->") == std::string::npos)
        return line;
    std::string out;
    for (const char c : line) {
        // A run of hyphens before ">" shrinks to one.
        if (c == '>')
            while (out.ends_with("--"))
                out.pop_back();
        out += c;
    }
    return out;
}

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
        // Padding makes close neighbours overlap: with pad 0.05, entries 1.0–2.0 and 2.0–3.0 widen
        // to 0.95–2.05 and 1.95–3.05, so the second is moved to start at 2.05.
        if (st < last_end)
            st = last_end;
        // An entry lying wholly inside the previous cue has no length left after that move.
        if (et <= st)
            et = std::min(duration, st + kMinCueLength);
        last_end = et;
        cues.push_back(TimedText{st, et, std::move(text)});
    }
    if (!cues.empty()) {
        // With a duration of 10, a last end of 8 becomes 10, while one of 6 stays.
        const double tail_gap = duration - last_end;
        if (tail_gap > 0.0 && tail_gap <= kMaxTailGap && tail_rule_applies(cues.back()))
            cues.back().end = duration;
    }
    return cues;
}

std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad) {
    std::string out;
    int number = 1;
    for (const TimedText& cue : cues_from_entries(entries, duration, pad)) {
        if (number > 1)
            out += "\n\n";
        out += std::to_string(number++) + "\n";
        out += srt_timefmt(cue.start) + " --> " + srt_timefmt(cue.end) + "\n";
        out += srt_cue_text(cue.text);
    }
    return out + "\n";
}

} // namespace qiravox
