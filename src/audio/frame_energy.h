// The loudness of one analysis frame: the integer RMS of its samples, and
// its energy, the RMS squared.
#pragma once

#include <cstdint>
#include <string_view>

namespace qiravox {

// `pcm` holds signed little-endian samples of `sample_width` bytes (all
// channels count). RMS = trunc(sqrt(sum of squares ÷ sample count)) with the
// sum in double precision. 0 for an empty frame, a width outside 1…4 or a
// byte length that is not a whole number of samples. At most 2^31.
std::uint32_t frame_rms(std::string_view pcm, int sample_width);

// RMS², exact.
inline std::int64_t frame_energy(std::string_view pcm, int sample_width) {
    const std::int64_t rms = frame_rms(pcm, sample_width);
    return rms * rms;
}

} // namespace qiravox
