// The energy-based speech detector that splits an extracted WAV into the
// segments the segment-wise providers recognise.
#pragma once

#include "common/types.h"

#include <filesystem>
#include <vector>

namespace qiravox {

// Speech segments in time order, times rounded to two decimals; may be empty.
// Streams the file: memory grows with the analysis frames only.
// Throws AppError when the file cannot be read as a PCM WAV or frame_ms < 1.
// Any thread; no state beyond one call.
std::vector<SpeechSegment> segment_wav_for_srt(const std::filesystem::path& wav_path,
                                               int frame_ms = 30, int silence_ms = 400,
                                               int min_chunk_ms = 1200);

} // namespace qiravox
