/*
 * Builds a whole ASS script in one string: the fixed header, then an event line for each cue that
 * has text. cue_lines drives the loop, as its result decides whether a cue is skipped and supplies
 * the lines to join. Label and text are cleaned separately, because a comma would break the Name
 * field while braces matter in the text.
 */
#include "subtitles/ass.h"

#include "subtitles/cue_lines.h"
#include "subtitles/speakers.h"
#include "subtitles/subtitle_times.h"

#include <string_view>

namespace qiravox {

namespace {

// The last Format line sets the field order that render_ass writes by hand, so the two must change
// together. Text is the final field and may therefore contain commas.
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

// ASS reads {...} as an override block and would not display it, so "a{b}" becomes "a\{b\}".
std::string ass_escaped(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

// A Name field: no comma (it would end the field) and no line break.
std::string ass_name(std::string_view label) {
    std::string out;
    for (const char c : label)
        if (c != ',' && c != '\n' && c != '\r')
            out += c;
    return out;
}

} // namespace

std::string render_ass(const std::vector<TimedText>& cues) {
    std::string out(kAssHeader);
    for (const TimedText& cue : cues) {
        const std::vector<std::string> lines = cue_lines(cue.text);
        if (lines.empty())
            continue;
        // Players rarely show the Name field: the text carries the label too.
        out += "Dialogue: 0," + ass_timefmt(cue.start) + "," + ass_timefmt(cue.end) + ",Default," +
               ass_name(cue.speaker) + ",0,0,0,," + ass_escaped(speaker_prefix(cue.speaker));
        // A raw line break would end the event, so lines are joined with the ASS break: "Hi" and
        // "there" give "Hi\Nthere". The separator is added outside ass_escaped, which handles only
        // the cue's own characters.
        for (std::size_t k = 0; k < lines.size(); ++k)
            out += (k > 0 ? "\\N" : "") + ass_escaped(lines[k]);
        out += "\n";
    }
    return out;
}

} // namespace qiravox
