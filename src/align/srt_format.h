// The subtitle time text and the SRT assembly of timed entries.
#pragma once

#include <string>
#include <vector>

#include "common/types.h"

namespace qiravox {

// "HH:MM:SS,mmm" (hours may exceed 99) for a time in seconds.
std::string srt_timefmt(double seconds);

// SRT text of `entries` widened by `pad`, freed of overlaps and stretched by
// the tail rule; LF line breaks, ending with exactly one "\n".
std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad);

} // namespace qiravox
