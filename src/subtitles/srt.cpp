/*
 * Writes SRT files by two routes that share srt_block for the single cue. render_srt takes the
 * items' own times, while build_srt_from_entries first lets cues_from_entries adjust them. The
 * first ends each block with a blank line, the second only separates blocks, so their endings
 * differ.
 */
#include "subtitles/srt.h"

#include "common/text_util.h"
#include "subtitles/speakers.h"
#include "subtitles/subtitle_times.h"
#include "subtitles/transcript_cues.h"

namespace qiravox {

std::string srt_cue_text(std::string_view text) {
    const std::string line = one_line(text);
    if (line.find("-->") == std::string::npos)
        return line;
    // Working on bytes is sound, as neither '-' nor '>' occurs inside a multi-byte UTF-8
    // character. For "--->" the output holds "---" when '>' arrives, loses two hyphens and ends as
    // "->".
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

std::string srt_block(int number, const TimedText& cue) {
    return std::to_string(number) + "\n" + time_range(cue) + "\n" + speaker_prefix(cue.speaker) +
           srt_cue_text(trim(std::string_view(cue.text)));
}

std::string render_srt(const std::vector<TimedText>& items) {
    std::string out;
    int number = 1;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        out += srt_block(number++, item);
        out += "\n\n";
    }
    return out;
}

std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad) {
    std::string out;
    int number = 1;
    for (const TimedText& cue : cues_from_entries(entries, duration, pad)) {
        if (number > 1)
            out += "\n\n";
        out += srt_block(number++, cue);
    }
    return out + "\n";
}

} // namespace qiravox
