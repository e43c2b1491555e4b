// The subtitle time text and the SRT assembly of timed entries.
#pragma once

#include "common/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// "HH:MM:SS,mmm" (hours may exceed 99) for a time in seconds.
std::string srt_timefmt(double seconds);

// A cue's text as SRT can carry it: one line (line breaks become spaces) with
// "-->" written as "->", so that no text ends its cue, starts another, or
// passes for a time line. Ordinary texts come back unchanged.
std::string srt_cue_text(std::string_view text);

// The cues that build_srt_from_entries numbers and writes: the non-blank
// entries with trimmed texts, widened by `pad`, inside 0 ... `duration`,
// each starting no earlier than the previous one ends, at least 0.2 s long
// where the audio allows, and the last stretched by the tail rule. Throws
// nothing; pure, any thread.
std::vector<TimedText> cues_from_entries(const std::vector<TimedText>& entries, double duration,
                                         double pad = 0.05);

// SRT text of `entries` (seconds) widened by `pad` seconds on both sides,
// kept inside 0 ... `duration`, freed of overlaps, blank entries skipped, and
// the last cue stretched to `duration` when the audio runs on for at most
// 3 s after it; LF line breaks, ending with exactly one "\n" ("\n" alone for
// no cue). Texts are written as srt_cue_text gives them. Throws nothing;
// pure, any thread.
std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad = 0.05);

} // namespace qiravox
