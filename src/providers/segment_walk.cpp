#include "providers/segment_walk.h"

#include "common/stop.h"

namespace qiravox {

std::vector<TimedText> walk_segments(const std::vector<SpeechSegment>& segments,
                                     const ProgressFn& progress_cb, const std::stop_token& stop,
                                     const SegmentRecogniser& recognise) {
    std::vector<TimedText> items;
    const int n = static_cast<int>(segments.size());
    for (int i = 0; i < n; ++i) {
        if (stop.stop_requested())
            break;
        try {
            items.push_back(recognise(i, segments[i]));
        } catch (const JobStopped&) {
            break; // the segment's request ended unanswered
        }
        if (progress_cb)
            progress_cb(i + 1, n);
    }
    return items;
}

} // namespace qiravox
