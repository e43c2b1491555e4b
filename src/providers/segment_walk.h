// The walk over speech segments that the segment-wise services share: the
// stop query before each segment, one item per handled segment in segment
// order, and a progress report (i + 1, n) after each. Worker thread.
#pragma once

#include "common/types.h"
#include "providers/asr_provider.h"

#include <functional>
#include <stop_token>
#include <vector>

namespace qiravox {

// Recognises segment `index` and returns its item (empty text when nothing
// was recognised); may throw to end the file, or JobStopped when a stop
// ended its request.
using SegmentRecogniser = std::function<TimedText(int index, const SpeechSegment& seg)>;

// The items of the segments handled before a stop is requested.
std::vector<TimedText> walk_segments(const std::vector<SpeechSegment>& segments,
                                     const ProgressFn& progress_cb, const std::stop_token& stop,
                                     const SegmentRecogniser& recognise);

} // namespace qiravox
