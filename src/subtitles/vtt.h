// "VTT" (WebVTT): "WEBVTT", a blank line, then numbered cues
// "HH:MM:SS.mmm --> HH:MM:SS.mmm" each followed by its text and a blank
// line, cues in the order received. A cue whose text is empty after
// trimming is skipped (it would show nothing); a text's inner line breaks
// stay line breaks of the cue, its blank lines are dropped (a blank line
// ends a cue), and & < > are written as character references; a cue with a
// known speaker is in a "<v {label}>" voice span (speakers.h). LF line
// breaks. Pure, any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

std::string render_vtt(const std::vector<TimedText>& cues);

} // namespace qiravox
