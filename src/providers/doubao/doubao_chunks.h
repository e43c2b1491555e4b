// Long recordings on the flash route. One request takes at most the
// documented 2 hours and 100 MB of audio; a recording over either limit, for
// the payload actually sent, goes in chunks, each a request of its own, and
// their answers are joined back into one result. Pure; any thread.
#pragma once

#include "common/types.h"
#include "providers/doubao/doubao_protocol.h"

#include <cstdint>
#include <vector>

namespace qiravox {

// "≤2 h" per request.
inline constexpr double DOUBAO_MAX_SECONDS = 7200.0;
// "≤100 MB" per request, read the stricter way: 10^8 bytes of the encoded
// audio, before Base64.
inline constexpr std::uint64_t DOUBAO_MAX_AUDIO_BYTES = 100'000'000;
// The longest chunk: 110 minutes, well inside the 2 hours.
inline constexpr double DOUBAO_CHUNK_SECONDS = 6600.0;
// Chunks are cut at the start of an analysis frame of this length.
inline constexpr int DOUBAO_CHUNK_FRAME_MS = 30;

// How the payload grows with the audio: `header_bytes` once, then
// `bytes_per_second` (for an encoded payload, an upper bound).
struct DoubaoPayloadSize {
    double bytes_per_second;
    std::uint64_t header_bytes;
};

// The spans of a recording of `duration_s` seconds: one span covering it
// when it fits both limits; otherwise chunks no longer than 110 minutes nor
// than the byte limit allows, whichever binds, each cut at the quietest
// 30 ms frame in the last third before that length (`rms`: the RMS of every
// 30 ms frame, as wav_frame_rms gives it). The spans follow each other
// without a gap and cover the recording.
std::vector<SpeechSegment> doubao_chunk_spans(double duration_s, DoubaoPayloadSize payload,
                                              const std::vector<std::uint32_t>& rms);

// Whether a recording of `duration_s` seconds is over a limit of one request.
bool doubao_needs_chunks(double duration_s, DoubaoPayloadSize payload);

// One result from the answers of the chunks (`parts[i]` answers `spans[i]`):
// utterance and word times shifted by their chunk's start, in chunk order.
// The words are absent when no chunk had any.
DoubaoResult join_doubao_chunks(const std::vector<SpeechSegment>& spans,
                                std::vector<DoubaoResult> parts);

} // namespace qiravox
