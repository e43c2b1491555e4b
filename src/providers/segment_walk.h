// The walk over speech segments that the segment-wise services share. Up to
// `parallel` segments are recognised side by side, each by a worker thread
// of its own with its own reader of the WAV, holding only that segment's
// audio; the number of requests under way adapts to the service's
// rate-limited answers (InFlightLimit). Whatever order the answers come in,
// the items are kept in segment order; the progress counts the segments
// handled; the log lines of one segment are printed together when it ends.
#pragma once

#include "common/types.h"
#include "providers/asr_provider.h"
#include "providers/request_retry.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// How the recognition of one segment ended: done with its item (the text
// possibly empty), or failed with why, as the service or the client said
// it. A segment that a stop ends has no outcome: its recogniser throws
// JobStopped.
struct SegmentOutcome {
    Outcome status = Outcome::done;
    TimedText item;    // done: the segment's item
    std::string error; // failed: why

    static SegmentOutcome answered(TimedText item) { return {Outcome::done, std::move(item), {}}; }
    static SegmentOutcome failed(std::string error) {
        return {Outcome::failed, {}, std::move(error)};
    }
};

// The samples of one segment as the WAV holds them: at least 0.2 s read from
// the segment's start, never empty. The format is the WAV header's, with 1
// channel, 2 bytes and 16000 Hz where the header says 0.
struct SegmentAudio {
    std::string pcm;
    int channels = 1;
    int sample_width = 2;
    int frame_rate = 16000;
};

// One segment as the walk hands it to a service. `stop` ends its requests and
// waits (the job's stop, or the walk's own when another segment ended the
// file); `log` keeps the segment's lines together; every request try goes
// through `pacer` (ask_with_retries).
struct SegmentTask {
    int index; // 0-based
    SpeechSegment seg;
    const SegmentAudio& audio;
    const std::stop_token& stop;
    const LogFn& log;
    RequestPacer* pacer;
};

// Recognises one segment with its retries; called on a worker thread, several
// at once. Throws AppError to end the whole file (refused credentials), or
// JobStopped when a stop ended its request or a wait (the segment counts as
// not handled).
using SegmentRecogniser = std::function<SegmentOutcome(const SegmentTask& task)>;

// Walks the segments of `wav_path` with up to `parallel` (at least 1) at a
// time; with 1 the segments go strictly one after another. A segment without
// samples is answered with an empty text and not handed out. The result is
// partial when a segment failed, stopped when a stop left segments
// unhandled. A failed segment is logged as
// "[WARN] 第 {i} 段（{start}–{end}）识别失败：{error}" (i from 1, times in
// seconds with two decimals) and the walk goes on; a change
// of the number in flight as "[INFO] 并发请求数调整为 {n}". After a stop
// the items of every segment answered by then are returned. An AppError of
// one segment ends the others' requests and is rethrown once every worker
// has ended; so is the AppError of a WAV that cannot be opened. `log` and
// `progress_cb` are called from the worker threads, one call at a time.
Recognition walk_segments(const std::filesystem::path& wav_path,
                          const std::vector<SpeechSegment>& segments, int parallel,
                          const ProgressFn& progress_cb, const std::stop_token& stop,
                          const LogFn& log, const SegmentRecogniser& recognise);

} // namespace qiravox
