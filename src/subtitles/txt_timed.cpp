/*
 * Writes one tab-separated line per item in a single pass, labelling a speaker only on a change.
 */
#include "subtitles/txt_timed.h"

#include "common/text_util.h"
#include "subtitles/speakers.h"
#include "subtitles/subtitle_times.h"

namespace qiravox {

std::string render_txt_timed(const std::vector<TimedText>& items) {
    std::string out;
    const std::string* previous = nullptr; // the speaker of the line before
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        out += time_range(item);
        out += '\t';
        // The pointer is null only before the first written line, so a known first speaker is
        // labelled.
        if (previous == nullptr || *previous != item.speaker)
            out += speaker_prefix(item.speaker);
        previous = &item.speaker;
        // Trimming first keeps outer line breaks from becoming spaces.
        out += one_line(trim(item.text));
        out += '\n';
    }
    return out;
}

} // namespace qiravox
