#include "audio/segmenter.h"
#include "common/app_error.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace qiravox {

void PrintTo(const SpeechSegment& s, std::ostream* os) {
    *os << "(" << s.start << ", " << s.end << ")";
}

namespace {

using test::WavBuilder;

// A run of analysis frames: `count` frames whose samples are a square wave
// of `amplitude` (energy amplitude², 0 for a quiet run).
struct FrameRun {
    int count;
    int amplitude;
};
constexpr int kLoud = 1000;
FrameRun quiet(int n) {
    return {n, 0};
}
FrameRun loud(int n, int amplitude = kLoud) {
    return {n, amplitude};
}

struct SegCase {
    const char* name;
    std::vector<FrameRun> runs;
    std::vector<SpeechSegment> want;
    int silence_ms = 400;
    int frame_ms = 30;
};

std::vector<SpeechSegment> segment(const std::vector<FrameRun>& runs, int rate, int channels,
                                   int frame_ms, int silence_ms) {
    test::TempDir dir;
    WavBuilder b(rate, channels);
    const int frame_len = std::max(1, static_cast<int>(rate * frame_ms / 1000.0));
    for (const FrameRun& r : runs)
        b.level(std::int64_t{r.count} * frame_len, r.amplitude);
    b.write(dir / "s.wav");
    return segment_wav_for_srt(dir / "s.wav", frame_ms, silence_ms, 1200);
}

TEST(SegmentWavForSrt, DetectsSpeechStretchesByFrameEnergy) {
    const SegCase cases[] = {
        {"no frames", {}, {}},
        {"digital silence", {quiet(100)}, {}},
        {"every frame at one level is below 1.5x the median", {loud(100)}, {}},
        {"more than half at the loudest level", {quiet(40), loud(60)}, {}},
        // An even count takes the upper middle element: a lower median (0)
        // would make the 50 frames at 100 loud.
        {"median is the upper middle element", {quiet(50), loud(50, 100)}, {}},
        {"one loud frame amid silence", {quiet(60), loud(1), quiet(60)}, {}},
        {"40 loud frames closed by 13 quiet", {quiet(60), loud(40), quiet(13)}, {{1.8, 3.0}}},
        {"39 loud frames are too short", {quiet(60), loud(39), quiet(13)}, {}},
        {"12 quiet frames before the end", {quiet(60), loud(40), quiet(12)}, {{1.8, 3.33}}},
        {"loud up to the end ends at the last frame's start",
         {quiet(100), loud(60)},
         {{3.0, 4.77}}},
        {"a dip of 12 quiet frames is bridged",
         {quiet(60), loud(20), quiet(12), loud(20), quiet(13)},
         {{1.8, 3.36}}},
        {"a dip of 13 splits into two short halves",
         {quiet(60), loud(30), quiet(13), loud(30), quiet(13)},
         {}},
        {"speech from the first frame", {loud(50), quiet(60)}, {{0.0, 1.5}}},
        {"quieter speech still above 1.5x the median floor",
         {loud(70, 10), loud(45, 13), loud(70, 10)},
         {{2.1, 3.45}}},
        {"two segments far apart",
         {quiet(100), loud(40), quiet(30), loud(41), quiet(100)},
         {{3.0, 4.2}, {5.1, 6.33}}},
        {"gap of 0.15 s merges with silence_ms 150",
         {quiet(200), loud(45), quiet(5), loud(45), quiet(10)},
         {{6.0, 8.85}},
         150},
        {"gap of 0.21 s stays apart with silence_ms 210",
         {quiet(200), loud(45), quiet(7), loud(45), quiet(10)},
         {{6.0, 7.35}, {7.56, 8.91}},
         210},
        {"silence_ms below frame_ms: the first quiet frame closes, then merges",
         {quiet(100), loud(40), quiet(1), loud(40), quiet(60)},
         {{3.0, 5.43}},
         20},
        // Frame 5 of 25 ms starts at 0.125 s, an exact tie: to the even digit.
        // 55 x 25 ms = 1.375 s, also a tie, goes up to the even 8.
        {"two-decimal rounding of exact ties",
         {quiet(5), loud(50), quiet(60)},
         {{0.12, 1.38}},
         400,
         25},
        // 223 x 5 ms = 1.115 is stored just below 1.115: 1.11 (scaling by 100
        // first would round the product up to 111.5 and give 1.12);
        // 473 x 5 ms = 2.365 is stored just above: 2.37.
        {"two-decimal rounding from the exact double",
         {quiet(223), loud(250), quiet(500)},
         {{1.11, 2.37}},
         400,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segment(c.runs, 16000, 1, c.frame_ms, c.silence_ms), c.want);
    }
}

TEST(SegmentWavForSrt, TimesAreNominalFrameTimesAtEveryRate) {
    // 661 sample frames per analysis frame at 22050 Hz, 1323 at 44100 Hz,
    // 1440 at 48000 Hz: the stated times still count 30 ms per frame.
    const std::vector<FrameRun> runs = {quiet(60), loud(40), quiet(13)};
    const std::pair<int, int> formats[] = {
        {8000, 1}, {22050, 1}, {44100, 2}, {48000, 1}, {11025, 2}};
    for (const auto& [rate, channels] : formats) {
        SCOPED_TRACE(rate);
        const std::vector<SpeechSegment> want = {{1.8, 3.0}};
        EXPECT_EQ(segment(runs, rate, channels, 30, 400), want);
    }
}

TEST(SegmentWavForSrt, ShortLastFrameIsAnAnalysisFrame) {
    test::TempDir dir;
    // 100 quiet frames, 60 loud ones and a loud tail of 100 samples: 161
    // frames, the open segment ends at the start of frame 160.
    WavBuilder().quiet_frames(100).loud_frames(60).level(100, kLoud).write(dir / "tail.wav");
    const std::vector<SpeechSegment> want = {{3.0, 4.8}};
    EXPECT_EQ(segment_wav_for_srt(dir / "tail.wav"), want);
}

TEST(SegmentWavForSrt, RateZeroIsTreatedAs16kHz) {
    test::TempDir dir;
    WavBuilder().quiet_frames(60).loud_frames(40).quiet_frames(13).header_rate(0).write(dir /
                                                                                        "r0.wav");
    const std::vector<SpeechSegment> want = {{1.8, 3.0}};
    EXPECT_EQ(segment_wav_for_srt(dir / "r0.wav"), want);
}

TEST(SegmentWavForSrt, ReaderErrorsPropagate) {
    test::TempDir dir;
    EXPECT_THROW(segment_wav_for_srt(dir / "missing.wav"), AppError);
    WavBuilder().format_tag(3).silence(1000).write(dir / "float.wav");
    EXPECT_THROW(segment_wav_for_srt(dir / "float.wav"), AppError);
    WavBuilder().silence(1000).write(dir / "ok.wav");
    EXPECT_THROW(segment_wav_for_srt(dir / "ok.wav", 0), AppError);
}

} // namespace
} // namespace qiravox
