// The audio bytes a request carries, as the upload_audio setting asks: the
// WAV of the samples, or their Ogg Opus encoding where the samples allow it
// (16-bit, one or two channels, a rate Opus encodes). Each service names the
// format in its own words from `format`. Any thread; a segment's payload is
// made by the worker that sends it.
#pragma once

#include "settings/settings_file.h"

#include <string>

namespace qiravox {

enum class UploadFormat { Wav, OggOpus };

// The setting's choice: OggOpus for `compressed` (the default), Wav for `wav`.
UploadFormat upload_format(const SettingsMap& cfg);

struct UploadPayload {
    std::string bytes;
    UploadFormat format = UploadFormat::Wav;
};

// The upload of `pcm` (the samples in the given format): Ogg Opus when
// `wanted` is OggOpus and the samples can be encoded, else the WAV that
// _build_wav_bytes makes, byte for byte. Throws AppError as those do.
UploadPayload upload_payload(const std::string& pcm, int channels, int sample_width, int frame_rate,
                             UploadFormat wanted);

} // namespace qiravox
