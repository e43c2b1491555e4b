// Test fixture: builds PCM WAV files sample by sample (silence, square waves of
// an exact RMS, tones) and, for reader tests, headers that lie or break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox::test {

class WavBuilder {
  public:
    // 16-bit signed PCM with `channels` channels at `rate` frames per second.
    explicit WavBuilder(int rate = 16000, int channels = 1);

    // `frames` sample frames of digital silence.
    WavBuilder& silence(std::int64_t frames);
    // A square wave +a, -a, +a, ... on every channel: every window of it has
    // an RMS of exactly |a|, so the energy of any analysis frame is a * a.
    WavBuilder& level(std::int64_t frames, int amplitude);
    // A sine tone of `hz` with peak `amplitude` on every channel.
    WavBuilder& tone(std::int64_t frames, double hz, int amplitude);
    // Interleaved samples appended as they are.
    WavBuilder& samples(const std::vector<std::int16_t>& interleaved);

    // Analysis-frame helpers: `count` frames of `frame_len` sample frames each
    // (480 = 30 ms at 16 kHz), quiet (energy 0) or loud (energy a * a).
    WavBuilder& quiet_frames(int count, int frame_len = 480) {
        return silence(std::int64_t{count} * frame_len);
    }
    WavBuilder& loud_frames(int count, int amplitude = 1000, int frame_len = 480) {
        return level(std::int64_t{count} * frame_len, amplitude);
    }

    // Header tampering for broken-file tests.
    WavBuilder& format_tag(std::uint16_t tag);
    WavBuilder& bits_per_sample(std::uint16_t bits); // the samples stay 16-bit
    WavBuilder& header_channels(std::uint16_t channels);
    WavBuilder& header_rate(std::uint32_t rate);
    WavBuilder& declared_data_size(std::uint32_t size);
    // A chunk written between "fmt " and "data" (an odd body gets its pad byte).
    WavBuilder& chunk_before_data(std::string_view id, std::string_view body);

    std::int64_t frame_count() const;
    const std::string& pcm() const { return m_pcm; }

    // The whole file: RIFF header, fmt chunk, extra chunks, data chunk.
    std::string bytes() const;
    void write(const std::filesystem::path& path) const;

  private:
    void push_sample(int value);

    int m_rate;
    int m_channels;
    std::uint16_t m_format_tag = 1;
    std::uint16_t m_bits = 16;
    std::uint16_t m_header_channels;
    std::uint32_t m_header_rate;
    bool m_data_size_set = false;
    std::uint32_t m_data_size = 0;
    std::string m_extra_chunks;
    std::string m_pcm;
};

// Little-endian helpers for building or patching raw headers.
void put_le16(std::string& out, std::uint16_t v);
void put_le32(std::string& out, std::uint32_t v);
void patch_le32(std::string& bytes, std::size_t offset, std::uint32_t v);

// Writes `bytes` to `path` as they are.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file.
std::string read_bytes(const std::filesystem::path& path);

} // namespace qiravox::test
