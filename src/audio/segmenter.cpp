/*
 * Turns the per-frame RMS values of a WAV into speech segments in seconds. A threshold taken from
 * the recording's own median energy marks frames as loud; a loud stretch ends at a long enough
 * silence and is dropped when too short. Stretches that lie close together are then merged, and
 * rounding comes last so that the gap test sees unrounded times.
 */
#include "audio/segmenter.h"

#include "audio/frame_energy.h"
#include "common/app_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qiravox {

namespace {

struct FrameRange {
    std::int64_t start_f;
    std::int64_t end_f;
};

// The smallest loud energy. A frame is loud when its energy ≥ th with
// th = max(1, 1.5 × median) in floating point; for an integer energy that is
// energy ≥ ceil(th), which stays exact for energies above 2^53.
std::int64_t loudness_threshold(const std::vector<std::uint32_t>& rms) {
    // nth_element reorders its input, and the caller still needs time order, hence the copy. `rms`
    // must not be empty, or `mid` would point past the end.
    std::vector<std::uint32_t> sorted = rms;
    const auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    const std::int64_t median = std::int64_t{*mid} * *mid;
    // A median RMS of 100 gives energy 10000 and a threshold of 15000, so RMS 123 is loud and 122
    // is not. The floor of 1 keeps all-zero frames from counting as loud.
    const double th = std::ceil(std::max(1.0, 1.5 * static_cast<double>(median)));
    if (th >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(th);
}

std::vector<FrameRange> loud_stretches(const std::vector<std::uint32_t>& rms, std::int64_t th,
                                       std::int64_t sil_frames, std::int64_t min_frames) {
    std::vector<FrameRange> out;
    bool in_speech = false;
    std::int64_t start_f = 0;
    std::int64_t silence_count = 0;
    const auto count = static_cast<std::int64_t>(rms.size());
    for (std::int64_t idx = 0; idx < count; ++idx) {
        const bool loud = std::int64_t{rms[idx]} * rms[idx] >= th;
        if (loud) {
            if (!in_speech)
                start_f = idx;
            in_speech = true;
            silence_count = 0;
        } else if (in_speech) {
            ++silence_count;
            if (silence_count >= sil_frames) {
                // Steps back to the first quiet frame: with 13 silent frames required and quiet
                // from frame 50, the stretch closes at idx 62 with end_f 50.
                const std::int64_t end_f = idx - silence_count + 1;
                if (end_f - start_f >= min_frames)
                    out.push_back({start_f, end_f});
                in_speech = false;
                silence_count = 0;
            }
        }
    }
    // No silence closed this stretch, so a shorter pause at the very end stays inside it.
    if (in_speech && (count - 1) - start_f >= min_frames)
        out.push_back({start_f, count - 1});
    return out;
}

// `x` rounded to two decimals from its exact binary value, ties to the even
// digit. Fixed-precision to_chars is exact, unlike round(x * 100) / 100,
// whose product is already rounded (1.115 would become 1.12).
double round2(double x) {
    char buf[128];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    double out = x;
    if (written.ec == std::errc())
        std::from_chars(buf, written.ptr, out);
    return out;
}

} // namespace

std::vector<SpeechSegment> segment_wav_for_srt(const std::filesystem::path& wav_path, int frame_ms,
                                               int silence_ms, int min_chunk_ms) {
    if (frame_ms < 1)
        throw AppError("分析帧长度必须为正数：" + std::to_string(frame_ms) + " 毫秒");
    const std::vector<std::uint32_t> rms = wav_frame_rms(wav_path, frame_ms);
    if (rms.empty())
        return {};
    const auto sil_frames = static_cast<std::int64_t>(static_cast<double>(silence_ms) / frame_ms);
    // At least 1, or a sound in the last frame alone would yield a segment of zero length.
    const auto min_frames = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(static_cast<double>(min_chunk_ms) / frame_ms));

    std::vector<SpeechSegment> merged;
    for (const FrameRange& r :
         loud_stretches(rms, loudness_threshold(rms), sil_frames, min_frames)) {
        const double start = static_cast<double>(r.start_f * frame_ms) / 1000.0;
        const double end = static_cast<double>(r.end_f * frame_ms) / 1000.0;
        // Matters only for a short silence_ms: the default 400 ms at 30 ms frames already keeps
        // stretches 13 frames, 0.39 s, apart.
        if (merged.empty() || start - merged.back().end > 0.2)
            merged.push_back({start, end});
        else
            merged.back().end = end;
    }
    for (SpeechSegment& s : merged) {
        s.start = round2(s.start);
        s.end = round2(s.end);
    }
    return merged;
}

} // namespace qiravox
