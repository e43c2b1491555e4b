// SRT: the text of one cue, the block of one cue, and the two SRT files
// built from it: the recognised items as they are, and the transcript
// entries assembled with a pad. Content is built with LF line breaks. Pure,
// any thread; nothing here throws.
#pragma once

#include "common/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// A cue's text as SRT can carry it: one line (line breaks become spaces) with
// "-->" written as "->", so that no text ends its cue, starts another, or
// passes for a time line. Ordinary texts come back unchanged.
std::string srt_cue_text(std::string_view text);

// "{number}\n{start} --> {end}\n{text}" with the text trimmed and as
// srt_cue_text gives it, after the speaker's "{label}：" when the speaker is
// known; no line break after the text.
std::string srt_block(int number, const TimedText& cue);

// Plain "SRT": numbered blocks (numbers count written blocks only), times
// unchanged, each block followed by a blank line; items with an empty text
// are skipped.
std::string render_srt(const std::vector<TimedText>& items);

// SRT text of `entries` (seconds) as cues_from_entries times them: blocks
// separated by a blank line, ending with exactly one "\n" ("\n" alone for no
// cue).
std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad = 0.05);

} // namespace qiravox
