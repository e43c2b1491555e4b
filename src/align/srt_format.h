// The subtitle time text and the SRT assembly of timed entries.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

// "HH:MM:SS,mmm" (hours may exceed 99) for a time in seconds.
std::string srt_timefmt(double seconds);

// SRT text of `entries` (seconds) widened by `pad` seconds on both sides,
// kept inside 0 ... `duration`, freed of overlaps, blank entries skipped, and
// the last cue stretched to `duration` when the audio runs on for at most
// 3 s after it; LF line breaks, ending with exactly one "\n" ("\n" alone for
// no cue). Throws nothing; pure, any thread.
std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad = 0.05);

} // namespace qiravox
