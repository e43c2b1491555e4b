// "ASS" (Advanced SubStation Alpha) for 1080p video: [Script Info], one
// "Default" style (Noto Sans CJK SC, white with a dark outline, bottom
// centre) and one Dialogue per cue with "H:MM:SS.cc" times, cues in the
// order received. A cue whose text is empty after trimming is skipped; { and
// } are written as \{ and \}, the text's non-blank lines joined by \N. A
// known speaker's label is the Name field, and the text starts with
// "{label}：" (speakers.h). LF line breaks. Pure, any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

std::string render_ass(const std::vector<TimedText>& cues);

} // namespace qiravox
