/*
 * Collects 16-bit samples as little-endian bytes and puts a WAV header around them only when the
 * file is asked for. The sample methods append to one buffer, so the order of calls is the order
 * in the sound. The header setters change separate fields and leave the samples alone, which lets
 * a header contradict its data. Nothing is consumed by building the bytes, so a builder can be
 * extended and written again.
 */
#include "support/wav_builder.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace qiravox::test {

WavBuilder::WavBuilder(int rate, int channels)
    : m_rate(rate), m_channels(channels), m_header_channels(static_cast<std::uint16_t>(channels)),
      m_header_rate(static_cast<std::uint32_t>(rate)) {}

void WavBuilder::push_sample(int value) {
    // The unsigned step makes the shift below bring in zeros: -2 becomes 0xFFFE, stored as FE FF.
    // Values beyond 16 bits wrap instead of clipping.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    m_pcm.push_back(static_cast<char>(v & 0xFF));
    m_pcm.push_back(static_cast<char>(v >> 8));
}

WavBuilder& WavBuilder::silence(std::int64_t frames) {
    m_pcm.append(static_cast<std::size_t>(frames * m_channels * 2), '\0');
    return *this;
}

WavBuilder& WavBuilder::level(std::int64_t frames, int amplitude) {
    // The sign starts at plus on each call, whatever was appended before.
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < m_channels; ++c)
            push_sample(i % 2 == 0 ? amplitude : -amplitude);
    return *this;
}

WavBuilder& WavBuilder::tone(std::int64_t frames, double hz, int amplitude) {
    // Time counts from the start of the recording, so two calls in a row with the same pitch join
    // without a jump in phase.
    const std::int64_t first = frame_count();
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / m_rate;
        const int v =
            static_cast<int>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * t)));
        for (int c = 0; c < m_channels; ++c)
            push_sample(v);
    }
    return *this;
}

WavBuilder& WavBuilder::samples(const std::vector<std::int16_t>& interleaved) {
    for (const auto s : interleaved)
        push_sample(s);
    return *this;
}

WavBuilder& WavBuilder::format_tag(std::uint16_t tag) {
    m_format_tag = tag;
    return *this;
}

WavBuilder& WavBuilder::bits_per_sample(std::uint16_t bits) {
    m_bits = bits;
    return *this;
}

WavBuilder& WavBuilder::header_channels(std::uint16_t channels) {
    m_header_channels = channels;
    return *this;
}

WavBuilder& WavBuilder::header_rate(std::uint32_t rate) {
    m_header_rate = rate;
    return *this;
}

WavBuilder& WavBuilder::declared_data_size(std::uint32_t size) {
    m_data_size_set = true;
    m_data_size = size;
    return *this;
}

WavBuilder& WavBuilder::chunk_before_data(std::string_view id, std::string_view body) {
    if (id.size() != 4)
        throw std::invalid_argument("chunk id must have four characters");
    m_extra_chunks += id;
    put_le32(m_extra_chunks, static_cast<std::uint32_t>(body.size()));
    m_extra_chunks += body;
    // The pad byte keeps the next chunk on an even offset and is not counted in the size written
    // above: a 3-byte body declares 3 but takes 4.
    if (body.size() % 2 == 1)
        m_extra_chunks.push_back('\0');
    return *this;
}

std::int64_t WavBuilder::frame_count() const {
    // Uses the real channel count, not the header's; an incomplete last frame is dropped.
    return static_cast<std::int64_t>(m_pcm.size()) / (2 * m_channels);
}

std::string WavBuilder::bytes() const {
    const std::uint16_t width = static_cast<std::uint16_t>((m_bits + 7) / 8);
    const std::uint32_t data_size =
        m_data_size_set ? m_data_size : static_cast<std::uint32_t>(m_pcm.size());
    std::string out = "RIFF";
    // 4 for "WAVE", 24 for the fmt chunk with its header, 8 for the data header. 32000 bytes of
    // samples without extra chunks give 32036. A declared data size does not alter this sum.
    put_le32(out, static_cast<std::uint32_t>(4 + 24 + m_extra_chunks.size() + 8 + m_pcm.size()));
    out += "WAVEfmt ";
    put_le32(out, 16);
    put_le16(out, m_format_tag);
    put_le16(out, m_header_channels);
    put_le32(out, m_header_rate);
    put_le32(out, m_header_rate * m_header_channels * width);
    put_le16(out, static_cast<std::uint16_t>(m_header_channels * width));
    put_le16(out, m_bits);
    out += m_extra_chunks;
    out += "data";
    put_le32(out, data_size);
    out += m_pcm;
    return out;
}

void WavBuilder::write(const std::filesystem::path& path) const {
    write_bytes(path, bytes());
}

void put_le16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void patch_le32(std::string& bytes, std::size_t offset, std::uint32_t v) {
    // Throws std::out_of_range past the end, so patching never lengthens the string.
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to such a stream leaves it failed.
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace qiravox::test
