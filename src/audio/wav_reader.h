// A RIFF/WAVE PCM reader for untrusted files: one open file, read by frames.
// Chunk sizes are checked against the real file size, so a lying header can
// shorten reads but never cause an out-of-bounds read or a large allocation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace qiravox {

class WavReader {
  public:
    // Opens and validates the header. Throws AppError when the file is
    // missing, truncated, not RIFF/WAVE, not PCM (format tag 1), or has no
    // channels or a sample width of 0 bits. A frame rate of 0 is accepted.
    explicit WavReader(const std::filesystem::path& path);

    int channels() const { return m_channels; }
    int sample_width() const { return m_sample_width; } // bytes per sample
    int frame_rate() const { return m_frame_rate; }
    // Declared data size ÷ frame size; the file may hold fewer frames.
    std::int64_t frame_count() const { return m_frame_count; }
    // Whole frames the file really holds: frame_count() or fewer.
    std::int64_t frames_in_file() const { return m_data_bytes_in_file / m_frame_size; }
    std::int64_t position() const { return m_position; }

    // Throws AppError when `frame` is below 0 or above frame_count().
    void set_position(std::int64_t frame);

    // The next `n` whole frames as PCM bytes; fewer (or none) when the data
    // ends. The allocation never exceeds what the file really holds.
    // Throws AppError on an I/O error.
    std::string read_frames(std::int64_t n);
    // The same into `out`, whose storage is reused from call to call.
    void read_frames(std::int64_t n, std::string& out);

    // Releases the file; the destructor does the same.
    void close() { m_file.close(); }

  private:
    void parse_header(std::int64_t file_size);

    std::filesystem::path m_path;
    std::ifstream m_file;
    int m_channels = 0;
    int m_sample_width = 0;
    int m_frame_rate = 0;
    std::int64_t m_frame_size = 0;
    std::int64_t m_frame_count = 0;
    std::int64_t m_position = 0;
    std::int64_t m_data_offset = 0;
    std::int64_t m_data_bytes_in_file = 0;
    bool m_stream_in_place = false;
};

// Frame count ÷ frame rate in double precision (0.0 when the rate is 0).
// Throws AppError as WavReader does.
double wav_duration(const std::filesystem::path& path);

} // namespace qiravox
