/*
 * Builds each text export in memory, in one pass over the items, sharing time_range between the
 * two timed formats.
 */
#include "jobs/text_formats.h"

#include "align/srt_format.h"
#include "common/text_util.h"

namespace qiravox {

std::string time_range(const TimedText& item) {
    return srt_timefmt(item.start) + " --> " + srt_timefmt(item.end);
}

std::string render_txt_plain(const std::vector<TimedText>& items) {
    std::string out;
    for (const TimedText& item : items) {
        // Looks at the untrimmed text: an item of blanks only still writes its line, an empty one.
        if (item.text.empty())
            continue;
        out += trim(item.text);
        out += '\n';
    }
    return out;
}

std::string render_txt_timed(const std::vector<TimedText>& items) {
    std::string out;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        out += time_range(item);
        out += '\t';
        // Trimmed before one_line, so line breaks at the ends vanish instead of becoming spaces.
        out += one_line(trim(item.text));
        out += '\n';
    }
    return out;
}

std::string render_srt(const std::vector<TimedText>& items) {
    std::string out;
    int block = 1;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        // Counted after the skip, so the texts "a", "" and "b" become blocks 1 and 2.
        out += std::to_string(block++);
        out += '\n';
        out += time_range(item);
        out += '\n';
        out += srt_cue_text(trim(item.text));
        out += '\n';
        // The blank line ends the block; the last block has one too.
        out += '\n';
    }
    return out;
}

std::string with_line_breaks(std::string_view text, std::string_view eol) {
    if (eol == "\n")
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

} // namespace qiravox
