// The pieces an upload is made of: the payload of a segment in the chosen
// format, and the tokens a batch keeps across its files.
#include "audio/wav_segment.h"
#include "providers/batch_tokens.h"
#include "providers/upload_payload.h"
#include "support/ogg_opus_decode.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using Clock = BatchTokens::Clock;

TEST(UploadPayload, OggOpusWhereTheSamplesAllowItAndTheWavByteForByteOtherwise) {
    test::WavBuilder b(16000, 1);
    b.tone(16000, 300, 8000);
    const std::string& pcm = b.pcm();

    const UploadPayload opus = upload_payload(pcm, 1, 2, 16000, UploadFormat::OggOpus);
    EXPECT_EQ(opus.format, UploadFormat::OggOpus);
    EXPECT_EQ(test::opus_mismatch(opus.bytes, pcm), "");

    const UploadPayload wav = upload_payload(pcm, 1, 2, 16000, UploadFormat::Wav);
    EXPECT_EQ(wav.format, UploadFormat::Wav);
    EXPECT_EQ(wav.bytes, _build_wav_bytes(pcm, 1, 2, 16000));

    // 8-bit samples or a rate Opus does not take stay WAV.
    EXPECT_EQ(upload_payload(pcm, 1, 1, 16000, UploadFormat::OggOpus).bytes,
              _build_wav_bytes(pcm, 1, 1, 16000));
    EXPECT_EQ(upload_payload(pcm, 1, 2, 44100, UploadFormat::OggOpus).format, UploadFormat::Wav);

    EXPECT_EQ(upload_format(SettingsMap::object()), UploadFormat::OggOpus);
    EXPECT_EQ(upload_format({{"upload_audio", "wav"}}), UploadFormat::Wav);
}

// A clock the test moves, and a fetch that counts its calls.
struct Fixture {
    Clock::time_point now = Clock::time_point{} + 1000h;
    int fetches = 0;
    BatchTokens tokens{[this] { return now; }};

    BatchTokens::Fetch fetch_lasting(std::chrono::seconds life) {
        return [this, life]() -> std::optional<BatchTokens::Token> {
            ++fetches;
            return BatchTokens::Token{"t" + std::to_string(fetches), now + life};
        };
    }
};

TEST(BatchTokens, ATokenServesLaterCallersUntilFiveMinutesBeforeItExpires) {
    Fixture f;
    const auto fetch = f.fetch_lasting(3600s);
    EXPECT_EQ(f.tokens.get("baidu", fetch), "t1");
    f.now += 54min;
    EXPECT_EQ(f.tokens.get("baidu", fetch), "t1");
    f.now += 1min + 1s; // 4:59 left
    EXPECT_EQ(f.tokens.get("baidu", fetch), "t2");
    EXPECT_EQ(f.tokens.get("aliyun", fetch), "t3"); // each key its own token
    EXPECT_EQ(f.tokens.get("baidu", fetch), "t2");
    EXPECT_EQ(f.fetches, 3);
}

TEST(BatchTokens, ARefusedTokenIsFetchedOnceAgainForEveryone) {
    Fixture f;
    const auto fetch = f.fetch_lasting(24h);
    EXPECT_EQ(f.tokens.get("k", fetch), "t1");
    f.tokens.refused("k", "t1");
    EXPECT_EQ(f.tokens.get("k", fetch), "t2");
    f.tokens.refused("k", "t1"); // a late refusal of the old token keeps the new one
    EXPECT_EQ(f.tokens.get("k", fetch), "t2");
    EXPECT_EQ(f.fetches, 2);
}

TEST(BatchTokens, AFailedFetchKeepsNothingAndTheNextCallerTriesAgain) {
    Fixture f;
    int calls = 0;
    const BatchTokens::Fetch failing = [&]() -> std::optional<BatchTokens::Token> {
        ++calls;
        return std::nullopt;
    };
    EXPECT_EQ(f.tokens.get("k", failing), std::nullopt);
    EXPECT_EQ(f.tokens.get("k", failing), std::nullopt);
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(f.tokens.get("k",
                              []() -> std::optional<BatchTokens::Token> {
                                  throw std::runtime_error("refused");
                              }),
                 std::runtime_error);
    EXPECT_EQ(f.tokens.get("k", f.fetch_lasting(3600s)), "t1");
}

} // namespace
} // namespace qiravox
