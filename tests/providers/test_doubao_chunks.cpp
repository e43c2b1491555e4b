// Where a long recording is cut for the flash route, and how the answers
// of its chunks become one result.
#include "providers/doubao/doubao_chunks.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

constexpr DoubaoPayloadSize kWav{32000.0, 44};
constexpr DoubaoPayloadSize kOpus{4400.0, 0};

// 30 ms frames of steady sound over `seconds`, quieter at the given times.
std::vector<std::uint32_t> rms_with_dips(double seconds, const std::vector<double>& dips) {
    std::vector<std::uint32_t> rms(static_cast<std::size_t>(seconds / 0.03), 800);
    std::uint32_t level = 10;
    for (double t : dips)
        rms.at(static_cast<std::size_t>(std::llround(t / 0.03))) = level++;
    return rms;
}

TEST(DoubaoChunks, OverALimitTheRecordingIsCutAtItsQuietestFrameBeforeTheBindingOne) {
    struct Case {
        const char* name;
        double seconds;
        DoubaoPayloadSize payload;
        std::vector<double> dips; // the first one the quietest
        std::vector<SpeechSegment> spans;
    };
    const std::vector<Case> cases = {
        {"an hour of compressed audio is one request", 3600.0, kOpus, {1800.0}, {{0.0, 3600.0}}},
        {"52 min of WAV fit the bytes", 3120.0, kWav, {1800.0}, {{0.0, 3120.0}}},
        {"exactly 2 h of compressed audio fit", 7200.0, kOpus, {4800.0}, {{0.0, 7200.0}}},
        // 2 h 20 min: the 110 minutes bind; the dip at 40 min lies before
        // their last third (73⅓ min) and does not count.
        {"2 h 20 min compressed: cut in the last third before 110 min",
         8400.0,
         kOpus,
         {2400.0, 4800.0},
         {{0.0, 4800.0}, {4800.0, 8400.0}}},
        // 55 min of WAV: 10^8 bytes hold 52 min 5 s; a dip past them does
        // not count.
        {"55 min of WAV: cut before the byte limit",
         3300.0,
         kWav,
         {3200.0, 3000.0},
         {{0.0, 3000.0}, {3000.0, 3300.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spans =
            doubao_chunk_spans(c.seconds, c.payload, rms_with_dips(c.seconds, c.dips));
        EXPECT_EQ(spans, c.spans);
        for (const SpeechSegment& s : spans) {
            EXPECT_LE(s.end - s.start,
                      spans.size() == 1 ? DOUBAO_MAX_SECONDS : DOUBAO_CHUNK_SECONDS + 1e-9);
            EXPECT_LE(static_cast<double>(c.payload.header_bytes) +
                          (s.end - s.start) * c.payload.bytes_per_second,
                      static_cast<double>(DOUBAO_MAX_AUDIO_BYTES));
        }
    }
}

TEST(DoubaoChunks, SilenceEverywhereStillGivesChunksWithinTheLimits) {
    // Five hours without a dip: ties take the latest frame, so every chunk
    // is as long as it may be.
    const std::vector<std::uint32_t> rms(static_cast<std::size_t>(18000 / 0.03), 0);
    const auto spans = doubao_chunk_spans(18000.0, kOpus, rms);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans.front().start, 0.0);
    EXPECT_EQ(spans.back().end, 18000.0);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].end - spans[i].start, DOUBAO_CHUNK_SECONDS);
        if (i > 0)
            EXPECT_EQ(spans[i].start, spans[i - 1].end);
    }
}

TEST(DoubaoChunks, AnswersAreJoinedWithTheirChunksStart) {
    std::vector<DoubaoResult> parts(3);
    parts[0].items = {{0.5, 1.5, "第一段"}};
    parts[0].word_items = std::vector<WordItem>{{0.5, 0.9, "第"}, {0.9, 1.5, "一段"}};
    parts[1].items = {{0.2, 0.8, "第二段"}, {1.0, 2.0, "续"}};
    parts[2].items = {{0.0, 0.4, "尾"}};
    parts[2].word_items = std::vector<WordItem>{{0.0, 0.4, "尾"}};
    const std::vector<SpeechSegment> spans = {{0.0, 4800.0}, {4800.0, 7000.0}, {7000.0, 7200.0}};

    const DoubaoResult joined = join_doubao_chunks(spans, parts);

    EXPECT_EQ(joined.items, (std::vector<TimedText>{{0.5, 1.5, "第一段"},
                                                    {4800.2, 4800.8, "第二段"},
                                                    {4801.0, 4802.0, "续"},
                                                    {7000.0, 7000.4, "尾"}}));
    ASSERT_TRUE(joined.word_items);
    EXPECT_EQ(
        *joined.word_items,
        (std::vector<WordItem>{{0.5, 0.9, "第"}, {0.9, 1.5, "一段"}, {7000.0, 7000.4, "尾"}}));
    EXPECT_FALSE(join_doubao_chunks(spans, {parts[1]}).word_items);
}

} // namespace
} // namespace qiravox
