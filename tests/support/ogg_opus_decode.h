// Test fixture: decodes an Ogg Opus stream with the reference decoder
// (libopusfile), honouring its pre-skip and end trimming as every player
// does, and compares the result with the PCM it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox::test {

struct DecodedOpus {
    std::vector<std::int16_t> samples; // mono, 16 kHz
    double seconds = 0.0;              // the stream's own length (48 kHz samples ÷ 48000)
    int input_rate = 0;                // the OpusHead's original rate
    int channels = 0;
    std::string error; // why the bytes are not a decodable Ogg Opus stream; empty when they are
};

// Decodes `ogg` (the whole file in memory) to 16 kHz mono.
DecodedOpus decode_ogg_opus(std::string_view ogg);

// 16-bit little-endian PCM bytes as samples.
std::vector<std::int16_t> pcm_samples(std::string_view pcm);

// The normalised cross-correlation of the two signals at lag 0 over their
// common length (1.0 for identical non-silent signals; 0.0 when either is
// silent).
double correlation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b);

// Why `ogg` is not the Ogg Opus encoding of `pcm` (16 kHz mono 16-bit): its
// length differs by more than one 20 ms frame, or its audio correlates with
// the original below 0.9. Empty when it is.
std::string opus_mismatch(std::string_view ogg, std::string_view pcm);

} // namespace qiravox::test
