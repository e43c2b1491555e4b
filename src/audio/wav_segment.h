// Cutting a time span out of an open WAV and wrapping PCM bytes as a WAV file.
#pragma once

#include "audio/wav_reader.h"

#include <cstdint>
#include <string>

namespace qiravox {

// `v` truncated toward zero (NaN and infinities become `lo`), then clamped to
// lo…hi, lo tested first.
std::int64_t _clamp_int(double v, std::int64_t lo, std::int64_t hi);

// PCM bytes of the span starting at `st_s` seconds lasting `dur_s` seconds;
// empty when the span holds no frame. Moves the reader's position.
std::string _read_pcm_segment_from_wav(WavReader& wf, double st_s, double dur_s);

// A canonical 44-byte header followed by `pcm_bytes`. Throws AppError for
// nch < 1, sampwidth outside 1…4 or framerate < 1.
std::string _build_wav_bytes(const std::string& pcm_bytes, int nch, int sampwidth, int framerate);

} // namespace qiravox
