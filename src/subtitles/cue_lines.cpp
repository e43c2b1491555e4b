/*
 * Cuts the decoded text at its line breaks in one pass.
 */
#include "subtitles/cue_lines.h"

#include "common/text_util.h"

namespace qiravox {

std::vector<std::string> cue_lines(std::string_view text) {
    const std::u32string s = utf8_decode(text);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // Goes one step past the last character so that the text after the final break is closed as a
    // line too. Adjacent breaks give an empty piece, which is dropped.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !is_line_break(s[i]))
            continue;
        std::u32string line = trim(std::u32string_view(s).substr(begin, i - begin));
        if (!line.empty())
            lines.push_back(utf8_encode(line));
        begin = i + 1;
    }
    return lines;
}

} // namespace qiravox
