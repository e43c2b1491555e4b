/*
 * Renders timed cues as WebVTT or ASS text. Both renderers first break a cue's text into trimmed,
 * non-blank lines and skip the cue when none is left, then escape each line for the format and
 * join the lines in that format's own way. Nothing is kept between calls, and the cues' order and
 * times are taken as given, without sorting or overlap checks.
 */
#include "jobs/subtitle_formats.h"

#include "align/subtitle_times.h"
#include "common/text_util.h"

#include <string_view>

namespace qiravox {

namespace {

// Font size, outline and margins are measured against the 1920x1080 PlayRes, so changing the
// resolution rescales the look. The Format line under [Events] fixes the field order that the
// Dialogue lines in render_ass must follow.
constexpr std::string_view kAssHeader =
    "[Script Info]\n"
    "; Qiravox\n"
    "ScriptType: v4.00+\n"
    "WrapStyle: 0\n"
    "ScaledBorderAndShadow: yes\n"
    "YCbCr Matrix: None\n"
    "PlayResX: 1920\n"
    "PlayResY: 1080\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Noto Sans CJK SC,64,&H00FFFFFF,&H000000FF,&H00000000,&H7F000000,"
    "0,0,0,0,100,100,0,0,1,3,1,2,80,80,50,1\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// The non-blank lines of a text, each trimmed; empty for a blank text.
std::vector<std::string> text_lines(std::string_view text) {
    const std::u32string s = utf8_decode(text);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // Runs one step past the last character so that the final line, which has no break after it,
    // is also taken. For "a\n\n b" the pieces are "a", "" and " b", and the result is "a" and "b".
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

// Going byte by byte is sound for UTF-8, because these ASCII characters never occur inside a
// multi-byte sequence.
std::string vtt_escaped(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Unescaped braces would open an override block, and players would hide the text between them.
std::string ass_escaped(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string render_vtt(const std::vector<TimedText>& cues) {
    std::string out = "WEBVTT\n\n";
    int number = 1;
    for (const TimedText& cue : cues) {
        const std::vector<std::string> lines = text_lines(cue.text);
        if (lines.empty())
            continue;
        // The number advances only for cues that are written, so skipped ones leave no gap.
        out += std::to_string(number++) + "\n";
        out += vtt_timefmt(cue.start) + " --> " + vtt_timefmt(cue.end) + "\n";
        for (const std::string& line : lines)
            out += vtt_escaped(line) + "\n";
        out += "\n";
    }
    return out;
}

std::string render_ass(const std::vector<TimedText>& cues) {
    std::string out(kAssHeader);
    for (const TimedText& cue : cues) {
        const std::vector<std::string> lines = text_lines(cue.text);
        if (lines.empty())
            continue;
        // Text is the last field, so commas in it need no escaping.
        out += "Dialogue: 0," + ass_timefmt(cue.start) + "," + ass_timefmt(cue.end) +
               ",Default,,0,0,0,,";
        // A Dialogue entry must stay on one physical line, hence \N between the lines and a real
        // line break only at the end.
        for (std::size_t k = 0; k < lines.size(); ++k)
            out += (k > 0 ? "\\N" : "") + ass_escaped(lines[k]);
        out += "\n";
    }
    return out;
}

} // namespace qiravox
