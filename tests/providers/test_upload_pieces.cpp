// The payload of a segment in the chosen upload format.
#include "audio/wav_segment.h"
#include "providers/upload_payload.h"
#include "support/ogg_opus_decode.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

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

} // namespace
} // namespace qiravox
