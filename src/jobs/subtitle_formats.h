// The content of the "VTT" and "ASS" exports, rendered from timed cues in the
// order received. A cue whose text is empty after trimming is skipped (it
// would show nothing); every other text is written trimmed and escaped for
// its format, its inner line breaks kept as line breaks of the cue.
// Content is built with LF line breaks (text mode turns them into the
// platform's). Pure, safe on any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

// WebVTT: "WEBVTT", a blank line, then numbered cues
// "HH:MM:SS.mmm --> HH:MM:SS.mmm" each followed by its text and a blank line.
// & < > are written as character references; blank lines inside a text are
// dropped, since a blank line ends a cue.
std::string render_vtt(const std::vector<TimedText>& cues);

// Advanced SubStation Alpha for 1080p video: [Script Info], one "Default"
// style (Noto Sans CJK SC, white with a dark outline, bottom centre) and one
// Dialogue per cue with "H:MM:SS.cc" times. { and } are written as \{ and \},
// line breaks as \N.
std::string render_ass(const std::vector<TimedText>& cues);

} // namespace qiravox
