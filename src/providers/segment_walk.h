// The walk over speech segments that the segment-wise services share: the
// stop query before each segment, the items of the answered segments in
// segment order, a progress report (i + 1, n) after each handled segment and
// the log line of a segment that failed. Worker thread.
#pragma once

#include "common/types.h"
#include "providers/asr_provider.h"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// How the recognition of one segment ended.
struct SegmentOutcome {
    enum class Status { Answered, Failed, Stopped };

    Status status = Status::Answered;
    TimedText item;    // Answered: the segment's item, its text possibly empty
    std::string error; // Failed: why, as the service or the client said it

    static SegmentOutcome answered(TimedText item) {
        return {Status::Answered, std::move(item), {}};
    }
    static SegmentOutcome failed(std::string error) {
        return {Status::Failed, {}, std::move(error)};
    }
    static SegmentOutcome stopped() { return {Status::Stopped, {}, {}}; }
};

// Recognises segment `index` (0-based) with its retries; self-contained, so
// that segments can be handed out one by one. Throws AppError to end the
// whole file (refused credentials, an unreadable WAV), or JobStopped when a
// stop ended its request (the segment counts as not handled).
using SegmentRecogniser = std::function<SegmentOutcome(int index, const SpeechSegment& seg)>;

// Walks the segments in order until the end or a stop. A failed segment is
// logged as "[WARN] 第 {i} 段（{start}–{end}）识别失败：{error}" (i from 1,
// times in seconds with two decimals) and the walk goes on.
SegmentTranscript walk_segments(const std::vector<SpeechSegment>& segments,
                                const ProgressFn& progress_cb, const std::stop_token& stop,
                                const LogFn& log, const SegmentRecogniser& recognise);

} // namespace qiravox
