// The energy of one analysis frame: the squared integer RMS of its samples.
#pragma once

#include <cstdint>
#include <string_view>

namespace qiravox {

// `pcm` holds signed little-endian samples of `sample_width` bytes (all
// channels count). RMS = trunc(sqrt(sum of squares ÷ sample count)) with the
// sum in double precision; energy = RMS². 0 for an empty frame, a width
// outside 1…4 or a byte length that is not a whole number of samples.
std::int64_t frame_energy(std::string_view pcm, int sample_width);

} // namespace qiravox
