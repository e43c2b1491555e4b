/*
 * Decides what passes between this program and its children: which part of a failed child's error
 * output becomes the message, and which environment entries a child inherits. The error text is
 * decoded to code points before it is split and measured, so a cut never lands inside a UTF-8
 * sequence. The two halves share no state.
 */
#include "audio/child_process_shared.h"

#include "common/text_util.h"

#include <vector>

namespace qiravox {

namespace {

std::vector<std::u32string_view> non_empty_lines(std::u32string_view text) {
    std::vector<std::u32string_view> lines;
    std::size_t begin = 0;
    // Runs one step past the end so that a last line without a break is collected too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_line_break(text[i]))
            continue;
        const std::u32string_view line = text.substr(begin, i - begin);
        if (!trim(line).empty())
            lines.push_back(line);
        begin = i + 1;
    }
    return lines;
}

} // namespace

std::string child_failure_reason(std::string_view err, std::size_t max_code_points) {
    const std::u32string text = utf8_decode(err);
    const std::vector<std::u32string_view> lines = non_empty_lines(text);
    std::size_t first = lines.size();
    std::size_t used = 0;
    // Walks back from the last line, counting one more for each joining newline. With a budget of
    // 10, "abc", "defg", "hij" use 3, then 8; "abc" would make 12, so "defg\nhij" remains.
    while (first > 0) {
        const std::size_t more = lines[first - 1].size() + (first < lines.size() ? 1 : 0);
        if (used + more > max_code_points)
            break;
        used += more;
        --first;
    }
    // Not even the last line fitted, so it is longer than the budget and the subtraction below
    // cannot wrap.
    if (first == lines.size()) {
        if (lines.empty())
            return {};
        const std::u32string_view last = lines.back();
        return utf8_encode(last.substr(last.size() - max_code_points));
    }
    std::u32string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (!out.empty())
            out += U'\n';
        out += lines[i];
    }
    return utf8_encode(out);
}

bool passes_to_child(std::string_view name_and_value) {
    // Windows spells the names in any letter case.
    constexpr std::string_view prefix = "QIRAVOX_";
    // Too short to hold the prefix.
    if (name_and_value.size() < prefix.size())
        return true;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = name_and_value[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix[i])
            return true;
    }
    return false;
}

} // namespace qiravox
