// The upload encoder, checked with two real decoders: libopusfile in memory
// and the ffmpeg program on a file, as a service would read the upload.
#include "audio/ffmpeg.h"
#include "audio/ogg_opus.h"
#include "common/app_error.h"
#include "support/ogg_opus_decode.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

constexpr int kRate = 16000;

// Speech-like test audio: a vowel of several harmonics whose pitch glides,
// with an amplitude envelope of syllables and pauses, so any shift of the
// decoded signal against the original shows in the correlation.
std::string voiced_pcm(double seconds) {
    test::WavBuilder b(kRate, 1);
    const auto n = static_cast<std::int64_t>(std::llround(seconds * kRate));
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    double phase = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f0 = 120 + 60 * std::sin(2 * M_PI * 0.7 * t);
        phase += 2 * M_PI * f0 / kRate;
        const double env = std::max(0.0, std::sin(2 * M_PI * 2.5 * t));
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(h * phase) / h;
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(6000 * env * v);
    }
    return b.samples(s).pcm();
}

struct LengthCase {
    const char* name;
    double seconds;
};

class OggOpusLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(OggOpusLength, DecodesToTheSameSpanAndSignal) {
    const std::string pcm = voiced_pcm(GetParam().seconds);
    const std::string ogg = encode_ogg_opus(pcm, 1, kRate);
    EXPECT_EQ(test::opus_mismatch(ogg, pcm), "");
    const test::DecodedOpus decoded = test::decode_ogg_opus(ogg);
    EXPECT_EQ(decoded.input_rate, kRate);
    EXPECT_EQ(decoded.channels, 1);
    // The end trimming is exact, not merely within the frame the check allows.
    EXPECT_NEAR(decoded.seconds, GetParam().seconds, 1.0 / kRate);
}

INSTANTIATE_TEST_SUITE_P(Spans, OggOpusLength,
                         ::testing::Values(LengthCase{"ShortestSegment", 0.2},
                                           LengthCase{"NotWholeFrames", 1.013},
                                           LengthCase{"LongSegment", 45.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OggOpus, StartIsNotShifted) {
    // 0.5 s of silence, then a tone: its onset decodes where it was.
    test::WavBuilder b(kRate, 1);
    b.silence(kRate / 2).tone(kRate / 2, 300, 12000);
    const test::DecodedOpus decoded = test::decode_ogg_opus(encode_ogg_opus(b.pcm(), 1, kRate));
    ASSERT_EQ(decoded.error, "");
    std::size_t onset = 0;
    while (onset < decoded.samples.size() && std::abs(decoded.samples[onset]) < 3000)
        ++onset;
    EXPECT_NEAR(double(onset) / kRate, 0.5, 0.002);
}

TEST(OggOpus, FfmpegReadsTheSameSpan) {
    test::TempDir dir;
    const std::string pcm = voiced_pcm(3.37);
    test::write_bytes(dir / "piece.ogg", encode_ogg_opus(pcm, 1, kRate));
    run_cmd({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
             (dir / "piece.ogg").string(), "-ac", "1", "-ar", "16000", "-f", "s16le",
             (dir / "decoded.raw").string()});
    const auto decoded = test::pcm_samples(test::read_bytes(dir / "decoded.raw"));
    const auto original = test::pcm_samples(pcm);
    EXPECT_NEAR(double(decoded.size()) / kRate, double(original.size()) / kRate, 0.020);
    EXPECT_GE(test::correlation(original, decoded), 0.9);
}

TEST(OggOpus, ATenthOfTheWavAndTheSameBytesEveryTime) {
    const std::string pcm = voiced_pcm(10.0);
    const std::string ogg = encode_ogg_opus(pcm, 1, kRate);
    // 32 kbit/s against 256 kbit/s, with room for the Ogg framing.
    EXPECT_LT(ogg.size(), pcm.size() / 6);
    EXPECT_EQ(encode_ogg_opus(pcm, 1, kRate), ogg);
}

TEST(OggOpus, PiecesOfAnySizeGiveTheSameFile) {
    // Pieces that end inside a sample and inside a packet, and empty ones.
    const std::string pcm = voiced_pcm(2.5);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{777}, std::size_t{64000}}) {
        SCOPED_TRACE(piece);
        OggOpusEncoder encoder(1, kRate);
        for (std::size_t at = 0; at < pcm.size(); at += piece) {
            encoder.append(std::string_view(pcm).substr(at, piece));
            encoder.append("");
        }
        EXPECT_EQ(encoder.finish(), encode_ogg_opus(pcm, 1, kRate));
    }
}

TEST(OggOpus, EmptyAudioIsAnEmptyStream) {
    const test::DecodedOpus decoded = test::decode_ogg_opus(encode_ogg_opus("", 1, kRate));
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.seconds, 0.0);
}

TEST(OggOpus, UnsupportedFormatsAreRefused) {
    EXPECT_THROW(encode_ogg_opus("\0\0", 0, kRate), AppError);
    EXPECT_THROW(encode_ogg_opus("\0\0", 3, kRate), AppError);
    EXPECT_THROW(encode_ogg_opus("\0\0", 1, 4000), AppError);
    EXPECT_THROW(encode_ogg_opus("\0\0", 1, 44100), AppError);
}

} // namespace
} // namespace qiravox
