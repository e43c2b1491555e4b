// Cues as a player can show them, whatever times the service sent: in time
// order, inside the recording, none overlapping the one before it, and none
// of zero length in the format's own time steps. Pure, any thread; throws
// nothing.
#pragma once

#include "common/types.h"

#include <limits>
#include <vector>

namespace qiravox {

inline constexpr double UNKNOWN_DURATION = std::numeric_limits<double>::infinity();

// `cues` sorted by start (stably) with their times changed only where they
// break a rule: a start before 0 or before the previous cue's end moves to
// it, an end past `duration` (seconds) comes back to it, and a cue shorter
// than one `step_ms` (the format's shortest time: 1 for milliseconds, 10
// for centiseconds) as the format shows its times gets that length, after
// its start or, at the end of the recording, before its end (moving earlier
// cues as far as they must). Cues whose text is blank keep their times and
// count for nothing. Texts, speakers and words are kept.
std::vector<TimedText> checked_cues(std::vector<TimedText> cues, double duration, int step_ms);

} // namespace qiravox
