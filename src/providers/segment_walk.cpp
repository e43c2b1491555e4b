#include "providers/segment_walk.h"

#include "common/stop.h"

#include <cstdio>

namespace qiravox {

namespace {

std::string seconds_text(double s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

std::string failure_line(int index, const SpeechSegment& seg, const std::string& error) {
    return "[WARN] 第 " + std::to_string(index + 1) + " 段（" + seconds_text(seg.start) + "–" +
           seconds_text(seg.end) + "）识别失败：" + error;
}

} // namespace

SegmentTranscript walk_segments(const std::vector<SpeechSegment>& segments,
                                const ProgressFn& progress_cb, const std::stop_token& stop,
                                const LogFn& log, const SegmentRecogniser& recognise) {
    SegmentTranscript out;
    const int n = static_cast<int>(segments.size());
    for (int i = 0; i < n; ++i) {
        if (stop.stop_requested()) {
            out.stopped = true;
            break;
        }
        SegmentOutcome outcome;
        try {
            outcome = recognise(i, segments[i]);
        } catch (const JobStopped&) {
            outcome = SegmentOutcome::stopped(); // its request ended unanswered
        }
        if (outcome.status == SegmentOutcome::Status::Stopped) {
            out.stopped = true;
            break;
        }
        if (outcome.status == SegmentOutcome::Status::Answered) {
            out.items.push_back(std::move(outcome.item));
        } else {
            ++out.failed;
            if (log)
                log(failure_line(i, segments[i], outcome.error));
        }
        if (progress_cb)
            progress_cb(i + 1, n);
    }
    return out;
}

} // namespace qiravox
