/*
 * Splits a recording too large for one request into spans, and puts the answers back on the
 * recording's own timeline. The same payload figures drive both the size check and the chunk
 * length. Spans and answers are paired by index alone, so their order must be kept between the two
 * steps.
 */
#include "providers/doubao/doubao_chunks.h"

#include "audio/segment_split.h"

#include <algorithm>

namespace qiravox {

namespace {

// Seconds of audio that fit the byte limit, a little short of it, so the
// rounding of a span to whole samples cannot carry it over.
double seconds_within_bytes(DoubaoPayloadSize payload) {
    const double room = static_cast<double>(DOUBAO_MAX_AUDIO_BYTES - payload.header_bytes);
    // With 32000 bytes per second and a 44-byte header this gives about 3124.9 s; the 0.1 s held
    // back is worth 3200 bytes.
    return room / payload.bytes_per_second - 0.1;
}

} // namespace

bool doubao_needs_chunks(double duration_s, DoubaoPayloadSize payload) {
    return duration_s > DOUBAO_MAX_SECONDS ||
           static_cast<double>(payload.header_bytes) + duration_s * payload.bytes_per_second >
               static_cast<double>(DOUBAO_MAX_AUDIO_BYTES);
}

std::vector<SpeechSegment> doubao_chunk_spans(double duration_s, DoubaoPayloadSize payload,
                                              const std::vector<std::uint32_t>& rms) {
    const SpeechSegment whole{0.0, duration_s};
    if (!doubao_needs_chunks(duration_s, payload))
        return {whole};
    const double max_s = std::min(DOUBAO_CHUNK_SECONDS, seconds_within_bytes(payload));
    return split_long_segments({whole}, rms, DOUBAO_CHUNK_FRAME_MS, max_s, CutWindow::LastThird);
}

DoubaoResult join_doubao_chunks(const std::vector<SpeechSegment>& spans,
                                std::vector<DoubaoResult> parts) {
    DoubaoResult joined;
    for (std::size_t i = 0; i < parts.size() && i < spans.size(); ++i) {
        // Each answer counts time from its own chunk: an item at 5 s in a chunk starting at 3000 s
        // belongs at 3005 s.
        const double shift = spans[i].start;
        for (TimedText& item : parts[i].items) {
            item.start += shift;
            item.end += shift;
            joined.items.push_back(std::move(item));
        }
        if (!parts[i].word_items)
            continue;
        if (!joined.word_items)
            joined.word_items.emplace();
        for (WordItem& word : *parts[i].word_items) {
            word.start += shift;
            word.end += shift;
            joined.word_items->push_back(std::move(word));
        }
    }
    return joined;
}

} // namespace qiravox
