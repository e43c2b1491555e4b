/*
 * Writes numbered WebVTT cues, escaping labels and text lines on their own so that the markup
 * added around them stays intact.
 */
#include "subtitles/vtt.h"

#include "subtitles/cue_lines.h"
#include "subtitles/subtitle_times.h"

#include <string_view>

namespace qiravox {

namespace {

// Each input character is handled once, so the '&' of a reference is not escaped again. Escaping
// '>' keeps "-->" out of the text and stops a label from closing its tag early.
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

} // namespace

std::string render_vtt(const std::vector<TimedText>& cues) {
    std::string out = "WEBVTT\n\n";
    int number = 1;
    for (const TimedText& cue : cues) {
        const std::vector<std::string> lines = cue_lines(cue.text);
        // Skipping before the number is taken keeps the numbering free of gaps.
        if (lines.empty())
            continue;
        out += std::to_string(number++) + "\n";
        out += vtt_timefmt(cue.start) + " --> " + vtt_timefmt(cue.end) + "\n";
        // A voice span runs to the end of its cue.
        if (!cue.speaker.empty())
            out += "<v " + vtt_escaped(cue.speaker) + ">";
        for (const std::string& line : lines)
            out += vtt_escaped(line) + "\n";
        out += "\n";
    }
    return out;
}

} // namespace qiravox
