/*
 * Chooses between Ogg Opus and WAV for a segment's samples. The setting only states a wish; the
 * sample format can overrule it, so callers must read the format from the returned payload.
 */
#include "providers/upload_payload.h"

#include "audio/ogg_opus.h"
#include "audio/wav_segment.h"
#include "settings/settings_keys.h"

namespace qiravox {

namespace {

bool opus_can_encode(int channels, int sample_width, int frame_rate) {
    // Other rates, 44100 for example, are not resampled but go out as WAV.
    const bool opus_rate = frame_rate == 8000 || frame_rate == 12000 || frame_rate == 16000 ||
                           frame_rate == 24000 || frame_rate == 48000;
    return sample_width == 2 && (channels == 1 || channels == 2) && opus_rate;
}

} // namespace

UploadFormat upload_format(const SettingsMap& cfg) {
    // Any value other than the WAV one selects Opus.
    return upload_audio(cfg) == UPLOAD_WAV ? UploadFormat::Wav : UploadFormat::OggOpus;
}

UploadPayload upload_payload(const std::string& pcm, int channels, int sample_width, int frame_rate,
                             UploadFormat wanted) {
    if (wanted == UploadFormat::OggOpus && opus_can_encode(channels, sample_width, frame_rate))
        return {encode_ogg_opus(pcm, channels, frame_rate), UploadFormat::OggOpus};
    return {_build_wav_bytes(pcm, channels, sample_width, frame_rate), UploadFormat::Wav};
}

} // namespace qiravox
