#include "audio/segment_split.h"

#include "audio/frame_energy.h"

#include <algorithm>
#include <cmath>

namespace qiravox {

namespace {

// Lengths are compared with this much slack, so that a segment of exactly
// `max_s` whose times carry binary rounding is not cut a frame before its end.
constexpr double kSlackSeconds = 1e-9;

bool too_long(const SpeechSegment& s, double max_s) {
    return s.end - s.start > max_s + kSlackSeconds;
}

// The frame index whose start is `t` seconds, on the segmenter's grid.
std::int64_t frame_at(double t, int frame_ms) {
    return std::llround(t * 1000.0 / frame_ms);
}

// Where the piece starting at `start` ends: the start time of its cut frame.
double cut_after(double start, const std::vector<std::uint32_t>& rms, int frame_ms, double max_s,
                 CutWindow window) {
    const auto max_frames = static_cast<std::int64_t>(std::floor(max_s * 1000.0 / frame_ms));
    const std::int64_t first = frame_at(start, frame_ms);
    const std::int64_t thirds_before = window == CutWindow::LastThird ? 2 : 1;
    const std::int64_t lo = first + (thirds_before * max_frames + 2) / 3;
    const std::int64_t hi =
        std::min<std::int64_t>(first + max_frames - 1, static_cast<std::int64_t>(rms.size()) - 1);
    if (lo > hi)
        return start + max_s;
    std::int64_t quietest = lo;
    for (std::int64_t k = lo; k <= hi; ++k)
        if (rms[static_cast<std::size_t>(k)] <= rms[static_cast<std::size_t>(quietest)])
            quietest = k;
    return static_cast<double>(quietest * frame_ms) / 1000.0;
}

} // namespace

std::vector<SpeechSegment> split_long_segments(const std::vector<SpeechSegment>& segments,
                                               const std::vector<std::uint32_t>& rms, int frame_ms,
                                               double max_s, CutWindow window) {
    std::vector<SpeechSegment> pieces;
    pieces.reserve(segments.size());
    for (const SpeechSegment& seg : segments) {
        SpeechSegment rest = seg;
        while (too_long(rest, max_s)) {
            const double cut = cut_after(rest.start, rms, frame_ms, max_s, window);
            pieces.push_back({rest.start, cut});
            rest.start = cut;
        }
        pieces.push_back(rest);
    }
    return pieces;
}

std::vector<SpeechSegment> split_long_segments(const std::filesystem::path& wav_path,
                                               const std::vector<SpeechSegment>& segments,
                                               int frame_ms, double max_s) {
    if (std::none_of(segments.begin(), segments.end(),
                     [&](const SpeechSegment& s) { return too_long(s, max_s); }))
        return segments;
    return split_long_segments(segments, wav_frame_rms(wav_path, frame_ms), frame_ms, max_s);
}

} // namespace qiravox
