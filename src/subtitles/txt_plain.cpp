/*
 * Writes the texts in one pass, remembering the last written speaker to decide where a label goes.
 */
#include "subtitles/txt_plain.h"

#include "common/text_util.h"
#include "subtitles/speakers.h"

namespace qiravox {

std::string render_txt_plain(const std::vector<TimedText>& items) {
    std::string out;
    const std::string* previous = nullptr; // the speaker of the line before
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        if (previous == nullptr || *previous != item.speaker)
            out += speaker_prefix(item.speaker);
        // Skipped items never get here, so they cause no change of speaker. The pointer refers
        // into items.
        previous = &item.speaker;
        out += trim(item.text);
        out += '\n';
    }
    return out;
}

} // namespace qiravox
