/*
 * Follows a time span on its way to a WAV held in memory. Seconds become frame numbers clamped to
 * the recording, a WavReader fetches those frames, and _build_wav_bytes puts a 44-byte header in
 * front of the PCM. Expected samples come from the WavBuilder that wrote the file, while header
 * fields are compared with worked numbers at fixed offsets. One test sends built bytes back
 * through WavReader, so both sides must agree on the format.
 */
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qiravox {
namespace {

using test::WavBuilder;

// Goes from the highest byte down, shifting as it adds. The cast to unsigned char matters where
// char is signed: a byte such as 0x80 would otherwise be sign-extended and set all the bits above
// it.
std::uint32_t le32_at(const std::string& s, std::size_t off) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s.at(off + i));
    return v;
}

std::uint16_t le16_at(const std::string& s, std::size_t off) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s.at(off)) |
                                      (static_cast<unsigned char>(s.at(off + 1)) << 8));
}

TEST(ClampInt, TruncatesTowardZeroThenClampsLowFirst) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        std::int64_t lo, hi, want;
    };
    // NaN and both infinities give lo, so +infinity yields 5 here, while a finite 1e30 yields hi.
    // 9.3e18 is just above the int64_t maximum of about 9.22e18, so converting it before the range
    // check would be undefined behaviour. -2^63 is exactly the int64_t minimum and must come
    // through unchanged.
    const Case cases[] = {
        {3.7, 0, 10, 3},
        {-3.7, -10, 10, -3},
        {-0.9, 0, 10, 0},
        {-1.0, 0, 10, 0},
        {11.0, 0, 10, 10},
        {10.0, 0, 10, 10},
        {kNan, 5, 10, 5},
        {kInf, 5, 10, 5},
        {-kInf, 5, 10, 5},
        {1e30, 0, 10, 10},
        {-1e30, 0, 10, 0},
        {9.3e18, 0, 10, 10},
        {5.0, 10, 0, 10},
        {20.0, 10, 0, 0}, // lo above hi: lo is tested first
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), 0,
         std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(_clamp_int(c.v, c.lo, c.hi), c.want);
    }
}

// Since each sample equals its frame index, a read that starts or stops one frame off gives
// different bytes. The highest index, 15999, still fits in 16 bits.
class ReadPcmSegment : public ::testing::Test {
  protected:
    // 16000 frames at 16 kHz whose sample value is the frame index.
    void SetUp() override {
        std::vector<std::int16_t> s(16000);
        for (int i = 0; i < 16000; ++i)
            s[i] = static_cast<std::int16_t>(i);
        m_builder.samples(s).write(m_dir / "count.wav");
    }
    // Mono 16-bit, so frame n starts at byte 2n.
    std::string expect_frames(int first, int count) const {
        return m_builder.pcm().substr(std::size_t(first) * 2, std::size_t(count) * 2);
    }

    test::TempDir m_dir;
    WavBuilder m_builder{16000, 1};
};

TEST_F(ReadPcmSegment, SpansRoundToEvenAndClampToTheData) {
    struct Case {
        const char* name;
        double st_s, dur_s;
        int first, count;
    };
    // A frame lasts 0.0000625 s, so 0.00003125 s is 0.5 frames and 0.00009375 s is 1.5; ties go to
    // the even number, 0 and 2. A negative start moves to 0 without shortening the span: 0.001 s
    // still gives 16 frames. 1e300 s stays finite when multiplied by the rate and ends at the
    // upper limit, while NaN falls to the lower one.
    const Case cases[] = {
        {"negative start reads from frame 0", -1.0, 0.001, 0, 16},
        {"half a frame rounds to 0", 0.00003125, 0.001, 0, 16},
        {"one and a half frames rounds to 2", 0.00009375, 0.001, 2, 16},
        {"a 0.2 s span in the middle", 0.5, 0.2, 8000, 3200},
        {"a span past the end stops at the end", 0.9, 5.0, 14400, 1600},
        {"a span starting at the end is empty", 1.0, 0.5, 0, 0},
        {"a span starting after the end is empty", 7.0, 0.5, 0, 0},
        {"0.48 frames is empty", 0.1, 0.00003, 0, 0},
        {"negative duration is empty", 0.1, -1.0, 0, 0},
        {"duration of 2.5 frames rounds to 2", 0.0, 0.00015625, 0, 2},
        {"huge duration stops at the end", 0.0, 1e300, 0, 16000},
        {"huge start is empty", 1e300, 1.0, 0, 0},
        {"NaN start counts as 0", std::nan(""), 0.001, 0, 16},
    };
    WavReader wf(m_dir / "count.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_read_pcm_segment_from_wav(wf, c.st_s, c.dur_s), expect_frames(c.first, c.count));
    }
}

TEST_F(ReadPcmSegment, ReusesTheReaderForSpanAfterSpanInAnyOrder) {
    WavReader wf(m_dir / "count.wav");
    EXPECT_EQ(_read_pcm_segment_from_wav(wf, 0.5, 0.01), expect_frames(8000, 160));
    // This span lies before the previous one, so the result must come from seeking, not from where
    // the last read stopped.
    EXPECT_EQ(_read_pcm_segment_from_wav(wf, 0.1, 0.01), expect_frames(1600, 160));
    EXPECT_EQ(_read_pcm_segment_from_wav(wf, 0.99, 1.0), expect_frames(15840, 160));
}

TEST(ReadPcmSegmentEdges, EmptyReaderZeroRateAndShortData) {
    test::TempDir dir;
    WavBuilder().write(dir / "empty.wav");
    WavBuilder().header_rate(0).silence(100).write(dir / "rate0.wav");
    // The header claims 32000 bytes, 16000 frames, but only 100 frames follow.
    const WavBuilder shortb = WavBuilder().level(100, 500).declared_data_size(32000);
    shortb.write(dir / "short.wav");

    WavReader empty(dir / "empty.wav");
    EXPECT_EQ(_read_pcm_segment_from_wav(empty, 0.0, 1.0), "");
    WavReader rate0(dir / "rate0.wav");
    // One second at rate 0 is no frames, so the result is empty although the file holds 100.
    EXPECT_EQ(_read_pcm_segment_from_wav(rate0, 0.0, 1.0), "");
    WavReader short_data(dir / "short.wav");
    EXPECT_EQ(short_data.frame_count(), 16000);
    EXPECT_EQ(_read_pcm_segment_from_wav(short_data, 0.0, 1.0), shortb.pcm());
    // Frame 8000 is within the claimed count, so the seek succeeds, but no data is there to read.
    EXPECT_EQ(_read_pcm_segment_from_wav(short_data, 0.5, 0.2), "");
}

TEST(BuildWavBytes, CanonicalHeaderForOneSegment) {
    const std::string pcm(6400, '\x01');
    const std::string wav = _build_wav_bytes(pcm, 1, 2, 16000);
    ASSERT_EQ(wav.size(), 6444u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header: 6444 - 8 = 6436.
    EXPECT_EQ(le32_at(wav, 4), 6436u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32_at(wav, 16), 16u);
    EXPECT_EQ(le16_at(wav, 20), 1);
    EXPECT_EQ(le16_at(wav, 22), 1);
    EXPECT_EQ(le32_at(wav, 24), 16000u);
    // Bytes per second: 16000 frames x 1 channel x 2 bytes. The block size at offset 32 is the
    // same product without the rate.
    EXPECT_EQ(le32_at(wav, 28), 32000u);
    EXPECT_EQ(le16_at(wav, 32), 2);
    EXPECT_EQ(le16_at(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32_at(wav, 40), 6400u);
    EXPECT_EQ(wav.substr(44), pcm);
}

TEST(BuildWavBytes, EmptyAndOddDataHaveNoPadByte) {
    const std::string empty = _build_wav_bytes("", 1, 2, 16000);
    EXPECT_EQ(empty.size(), 44u);
    EXPECT_EQ(le32_at(empty, 4), 36u);
    EXPECT_EQ(le32_at(empty, 40), 0u);
    // RIFF normally pads an odd chunk to an even length, but here 3 data bytes give exactly 44 + 3
    // = 47, and the RIFF size is 36 + 3 = 39. Three 1-byte channels make a 3-byte frame, hence
    // 8000 x 3 = 24000 bytes per second.
    const std::string odd = _build_wav_bytes("abc", 3, 1, 8000);
    EXPECT_EQ(odd.size(), 47u);
    EXPECT_EQ(le32_at(odd, 4), 39u);
    EXPECT_EQ(le32_at(odd, 28), 24000u);
    EXPECT_EQ(le16_at(odd, 32), 3);
    EXPECT_EQ(le16_at(odd, 34), 8);
}

TEST(BuildWavBytes, RoundTripsThroughTheReader) {
    test::TempDir dir;
    const WavBuilder src = WavBuilder(44100, 2).tone(441, 440.0, 12000);
    // A header change made in only the writer or only the reader would fail here.
    test::write_bytes(dir / "rt.wav", _build_wav_bytes(src.pcm(), 2, 2, 44100));
    WavReader wf(dir / "rt.wav");
    EXPECT_EQ(wf.channels(), 2);
    EXPECT_EQ(wf.frame_rate(), 44100);
    EXPECT_EQ(wf.frame_count(), 441);
    EXPECT_EQ(wf.read_frames(1000), src.pcm());
}

TEST(BuildWavBytes, RejectsValuesTheHeaderCannotHold) {
    // Besides zero, negative and 5-byte values, three cases overflow a field: 70000 channels
    // exceed 16 bits, 20000 x 4 = 80000 exceeds the 16-bit block size, and 8 x 4 x 2000000000
    // exceeds the 32-bit byte rate.
    const std::tuple<int, int, int> cases[] = {
        {0, 2, 16000},  {-1, 2, 16000},    {1, 0, 16000},    {1, 5, 16000},      {1, 2, 0},
        {1, 2, -16000}, {70000, 1, 16000}, {20000, 4, 8000}, {8, 4, 2000000000},
    };
    for (const auto& [nch, sw, rate] : cases) {
        SCOPED_TRACE(testing::Message() << nch << " " << sw << " " << rate);
        EXPECT_THROW(_build_wav_bytes("ab", nch, sw, rate), AppError);
    }
    // The largest frame that fits: 65535 channels of 1 byte fill the 16-bit block size exactly.
    EXPECT_NO_THROW(_build_wav_bytes("", 65535, 1, 1));
}

} // namespace
} // namespace qiravox
