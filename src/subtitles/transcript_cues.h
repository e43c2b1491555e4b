// The cues of timed transcript entries, as the transcript route writes them
// in every subtitle format. Pure, any thread; throws nothing.
#pragma once

#include "common/types.h"

#include <vector>

namespace qiravox {

// The non-blank entries with trimmed texts, widened by `pad` seconds on both
// sides, inside 0 ... `duration`, each starting no earlier than the previous
// one ends, at least 0.2 s long where the audio allows, and the last
// stretched to `duration` when the audio runs on for at most 3 s after it.
std::vector<TimedText> cues_from_entries(const std::vector<TimedText>& entries, double duration,
                                         double pad = 0.05);

} // namespace qiravox
