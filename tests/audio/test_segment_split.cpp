// Cutting long speech segments at their quietest frames: where the cuts
// fall, and that the pieces cover each segment exactly, to the sample.
#include "audio/segment_split.h"
#include "audio/wav_segment.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>
#include <random>

namespace qiravox {
namespace {

constexpr int FRAME_MS = 30;
constexpr double MAX_S = 45.0;

// `seconds` of 30 ms frames at `level`, with the frames in `quiet` lower.
std::vector<std::uint32_t> rms_track(double seconds, std::uint32_t level,
                                     const std::vector<std::pair<int, std::uint32_t>>& quiet = {}) {
    std::vector<std::uint32_t> rms(static_cast<std::size_t>(std::llround(seconds / 0.03)), level);
    for (const auto& [frame, value] : quiet)
        rms.at(static_cast<std::size_t>(frame)) = value;
    return rms;
}

TEST(SplitLongSegments, CutsAtTheQuietestFrameOfTheLastTwoThirds) {
    struct Case {
        const char* name;
        std::vector<SpeechSegment> segments;
        std::vector<std::pair<int, std::uint32_t>> quiet; // frame index, RMS
        std::vector<SpeechSegment> pieces;
    };
    const std::vector<Case> cases = {
        {"short segments pass unchanged",
         {{1.2, 20.4}, {30.0, 75.0}, {80.01, 125.01}},
         {},
         {{1.2, 20.4}, {30.0, 75.0}, {80.01, 125.01}}},
        {"a dip at 30 s, then the latest of equal frames",
         {{0.0, 100.0}},
         {{1000, 10}},
         {{0.0, 30.0}, {30.0, 74.97}, {74.97, 100.0}}},
        {"a dip before 15 s or past 45 s does not count",
         {{0.0, 50.0}},
         {{499, 0}, {1500, 0}, {700, 40}},
         {{0.0, 21.0}, {21.0, 50.0}}},
        {"the first window frame at exactly 15 s counts",
         {{0.0, 50.0}},
         {{500, 0}},
         {{0.0, 15.0}, {15.0, 50.0}}},
        {"of two equally quiet frames the later one",
         {{0.0, 60.0}},
         {{600, 5}, {900, 5}},
         {{0.0, 27.0}, {27.0, 60.0}}},
        {"a segment that starts later",
         {{12.3, 72.3}},
         {{410 + 600, 1}},
         {{12.3, 30.3}, {30.3, 72.3}}},
        {"a whole-recording segment that does not end on a frame",
         {{0.0, 91.237}},
         {{1400, 0}, {2400, 0}},
         {{0.0, 42.0}, {42.0, 72.0}, {72.0, 91.237}}},
    };
    const std::vector<std::uint32_t> base = rms_track(200.0, 900);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> rms = base;
        for (const auto& [frame, value] : c.quiet)
            rms[static_cast<std::size_t>(frame)] = value;
        EXPECT_EQ(split_long_segments(c.segments, rms, FRAME_MS, MAX_S), c.pieces);
    }
}

TEST(SplitLongSegments, TheLastThirdWindowCutsOnlyAfterTwoThirds) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::uint32_t>> quiet; // frame index, RMS
        std::vector<SpeechSegment> pieces;
    };
    // 45 s pieces: the cut frame lies from 30 s (frame 1000) on.
    const std::vector<Case> cases = {
        {"a dip at 36 s", {{1200, 3}}, {{0.0, 36.0}, {36.0, 70.0}}},
        {"a deeper dip before 30 s does not count",
         {{999, 0}, {1200, 3}},
         {{0.0, 36.0}, {36.0, 70.0}}},
        {"the first window frame at exactly 30 s counts",
         {{1000, 0}, {1200, 3}},
         {{0.0, 30.0}, {30.0, 70.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> rms = rms_track(70.0, 900, c.quiet);
        EXPECT_EQ(split_long_segments({{0.0, 70.0}}, rms, FRAME_MS, MAX_S, CutWindow::LastThird),
                  c.pieces);
    }
}

TEST(SplitLongSegments, BeyondTheAnalysedFramesTheCutFallsAtTheLongestPiece) {
    // The segment reaches beyond the 667 analysed frames (no audio to judge):
    // the first window holds frames 500 to 666 only, the second none.
    const auto pieces = split_long_segments({{0.0, 100.0}}, rms_track(20.0, 900), FRAME_MS, MAX_S);
    const double first_cut = 666 * 30 / 1000.0;
    EXPECT_EQ(pieces,
              (std::vector<SpeechSegment>{
                  {0.0, first_cut}, {first_cut, first_cut + 45.0}, {first_cut + 45.0, 100.0}}));
}

// Every piece fits, all but a segment's last are at least a third of the
// limit, and the pieces of a segment meet end to start and cover it.
TEST(SplitLongSegments, PiecesFitAndCoverEachSegmentForAnyLoudness) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<std::uint32_t> level(0, 30000);
    std::vector<std::uint32_t> rms(120000); // one hour of frames
    for (auto& r : rms)
        r = level(rng);
    std::vector<SpeechSegment> segments;
    for (double t = 0.0; t < 3500.0;) {
        const double len = std::uniform_int_distribution<int>(40, 20000)(rng) * 0.03;
        segments.push_back({t, std::min(3599.99, t + len)});
        t += len + 0.6;
    }
    const auto pieces = split_long_segments(segments, rms, FRAME_MS, MAX_S);
    std::size_t p = 0;
    for (const SpeechSegment& seg : segments) {
        ASSERT_LT(p, pieces.size());
        EXPECT_EQ(pieces[p].start, seg.start);
        for (;; ++p) {
            ASSERT_LT(p, pieces.size());
            EXPECT_LE(pieces[p].end - pieces[p].start, MAX_S + 1e-9);
            if (pieces[p].end == seg.end)
                break;
            EXPECT_GE(pieces[p].end - pieces[p].start, 15.0 - 1e-9);
            ASSERT_EQ(pieces[p + 1].start, pieces[p].end);
            // The cut frame is the quietest of its window.
            const auto first = std::llround(pieces[p].start / 0.03);
            const auto cut = std::llround(pieces[p].end / 0.03);
            for (auto k = first + 500; k < first + 1500; ++k)
                ASSERT_GE(rms[static_cast<std::size_t>(k)], rms[static_cast<std::size_t>(cut)]);
        }
        ++p;
    }
    EXPECT_EQ(p, pieces.size());
}

TEST(SplitLongSegments, ThePiecesReadBackAsTheSegmentsSamples) {
    test::TempDir dir;
    const auto path = dir / "long.wav";
    test::WavBuilder wav;
    std::mt19937 rng(5);
    std::vector<std::int16_t> noise(16000 * 130 + 211); // 130.013 s, not on the frame grid
    std::uniform_int_distribution<int> sample(-12000, 12000);
    for (auto& s : noise)
        s = static_cast<std::int16_t>(sample(rng));
    wav.samples(noise).write(path);
    const double duration = static_cast<double>(noise.size()) / 16000.0;
    const std::vector<SpeechSegment> segments = {{0.0, duration}};

    const auto pieces = split_long_segments(path, segments, FRAME_MS, MAX_S);

    ASSERT_GE(pieces.size(), 3u);
    WavReader wf(path);
    std::string joined;
    for (const SpeechSegment& piece : pieces)
        joined += _read_pcm_segment_from_wav(wf, piece.start, piece.end - piece.start);
    EXPECT_TRUE(joined == wav.pcm()) << joined.size() << " of " << wav.pcm().size() << " bytes";

    // Segments that all fit are given back without reading the file.
    EXPECT_EQ(split_long_segments(dir / "missing.wav", {{0.0, 45.0}}, FRAME_MS, MAX_S),
              (std::vector<SpeechSegment>{{0.0, 45.0}}));
}

} // namespace
} // namespace qiravox
