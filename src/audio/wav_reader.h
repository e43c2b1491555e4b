// A RIFF/WAVE PCM reader for untrusted files: one open file, read by frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace qiravox {

class WavReader {
public:
    // Opens and validates the header. Throws AppError when the file is
    // missing, truncated, not RIFF/WAVE or not PCM (format tag 1).
    explicit WavReader(const std::filesystem::path& path);

    int channels() const { return m_channels; }
    int sample_width() const { return m_sample_width; } // bytes per sample
    int frame_rate() const { return m_frame_rate; }
    std::int64_t frame_count() const { return m_frame_count; }
    std::int64_t position() const { return m_position; }

    // Throws AppError when `frame` is below 0 or above frame_count().
    void set_position(std::int64_t frame);

    // The next `n` frames as PCM bytes; fewer (or none) when the data ends.
    std::string read_frames(std::int64_t n);

private:
    std::ifstream m_file;
    int m_channels = 0;
    int m_sample_width = 0;
    int m_frame_rate = 0;
    std::int64_t m_frame_count = 0;
    std::int64_t m_position = 0;
    std::int64_t m_data_offset = 0;
    std::int64_t m_data_bytes_in_file = 0;
};

// Frame count ÷ frame rate in double precision (0.0 when the rate is 0).
// Throws AppError as WavReader does.
double wav_duration(const std::filesystem::path& path);

} // namespace qiravox
