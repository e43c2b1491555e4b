// Cutting speech segments that are longer than a recognition service takes
// into pieces at the quietest moments. The pieces of a segment follow each
// other without a gap and cover it exactly: no sample is lost or sent twice.
#pragma once

#include "common/types.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qiravox {

// Where a piece that is too long may be cut: the part of the `max_s`
// seconds from its start that the cut frame must lie in.
enum class CutWindow {
    LastTwoThirds, // every piece but the last at least max_s ÷ 3 long
    LastThird,     // every piece but the last at least max_s × 2 ÷ 3 long
};

// Every segment longer than `max_s` seconds is cut at the start of its
// quietest analysis frame (lowest RMS; the latest one on a tie) among the
// frames that lie wholly inside `window` of the `max_s` seconds from the
// piece's start, and the rest is cut again until every piece fits. `rms`
// holds the RMS of every `frame_ms` frame of the recording (wav_frame_rms);
// where it has no frame, the cut falls at `max_s`. Segments keep their
// order; shorter ones pass unchanged. Cut times are frame index × frame_ms
// ÷ 1000, the segmenter's own time grid. Pure; any thread.
std::vector<SpeechSegment> split_long_segments(const std::vector<SpeechSegment>& segments,
                                               const std::vector<std::uint32_t>& rms, int frame_ms,
                                               double max_s,
                                               CutWindow window = CutWindow::LastTwoThirds);

// The same, reading the frame RMS values of the WAV only when a segment
// is too long. Throws AppError as WavReader does.
std::vector<SpeechSegment> split_long_segments(const std::filesystem::path& wav_path,
                                               const std::vector<SpeechSegment>& segments,
                                               int frame_ms, double max_s);

} // namespace qiravox
