// The loudness of one analysis frame: the integer RMS of its samples, and
// its energy, the RMS squared; and the RMS of every analysis frame of a WAV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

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

// One RMS per analysis frame of `frame_ms` milliseconds (frame rate × frame_ms
// ÷ 1000 sample frames, truncated, at least 1; a rate of 0 counts as 16000
// and a sample width of 0 as 2), in file order; a short last frame counts
// like any other. The frame's energy is RMS², so the RMS order is the energy
// order at half the memory. Streams the file. Throws AppError as WavReader
// does. Any thread.
std::vector<std::uint32_t> wav_frame_rms(const std::filesystem::path& wav_path, int frame_ms);

} // namespace qiravox
