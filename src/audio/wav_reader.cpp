/*
 * Validates a RIFF/WAVE header and then hands out PCM data by whole frames. The constructor walks
 * the chunks up to the data chunk and records the format and where the data lies, which all later
 * reads rely on. Reads advance a frame position, and a flag tells whether the stream already
 * stands there, so consecutive reads need no seek.
 */
#include "audio/wav_reader.h"

#include "common/app_error.h"
#include "common/path_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qiravox {

namespace {

constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kFmtMinSize = 16;

// Goes through unsigned char because a negative plain char would spread its sign over the higher
// bits.
std::uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

} // namespace

WavReader::WavReader(const std::filesystem::path& path) : m_path(path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Unbuffered: the callers read whole spans, which then go straight from
    // the file into their buffer without a second copy.
    m_file.rdbuf()->pubsetbuf(nullptr, 0);
    m_file.open(path, std::ios::binary);
    if (ec || !m_file)
        throw AppError("无法打开 WAV 文件：" + path_text(path));
    parse_header(static_cast<std::int64_t>(size));
}

void WavReader::parse_header(std::int64_t file_size) {
    const std::string where = "：" + path_text(m_path);
    std::array<char, 12> riff{};
    if (!m_file.read(riff.data(), riff.size()))
        throw AppError("WAV 文件头不完整" + where);
    if (std::string_view(riff.data(), 4) != "RIFF" ||
        std::string_view(riff.data() + 8, 4) != "WAVE")
        throw AppError("不是 WAV 文件（缺少 RIFF/WAVE 文件头）" + where);

    bool have_fmt = false;
    std::int64_t offset = riff.size();
    // Ends for any input: the offset grows by at least 8 each round, in 64 bits so that a 32-bit
    // size cannot wrap it, and must stay within the file.
    for (;;) {
        std::array<char, kChunkHeaderSize> head{};
        if (offset + kChunkHeaderSize > file_size || !m_file.seekg(offset) ||
            !m_file.read(head.data(), head.size()))
            throw AppError(have_fmt ? "WAV 文件缺少数据块（data）" + where
                                    : "WAV 文件缺少格式块（fmt）" + where);
        const std::string_view id(head.data(), 4);
        const std::int64_t size = le32(head.data() + 4);
        const std::int64_t body = offset + kChunkHeaderSize;
        if (id == "fmt ") {
            std::array<char, kFmtMinSize> fmt{};
            if (size < kFmtMinSize || body + kFmtMinSize > file_size ||
                !m_file.read(fmt.data(), fmt.size()))
                throw AppError("WAV 文件的格式块不完整" + where);
            const std::uint16_t tag = le16(fmt.data());
            if (tag != 1)
                throw AppError("不支持的 WAV 编码（格式标记 " + std::to_string(tag) +
                               "），只能读取 PCM" + where);
            m_channels = le16(fmt.data() + 2);
            m_frame_rate =
                static_cast<int>(std::min<std::uint32_t>(le32(fmt.data() + 4), INT32_MAX));
            // Bits rounded up to whole bytes: 12 bits take 2.
            m_sample_width = (le16(fmt.data() + 14) + 7) / 8;
            if (m_channels == 0)
                throw AppError("WAV 文件的声道数为 0" + where);
            if (m_sample_width == 0)
                throw AppError("WAV 文件的采样位数为 0" + where);
            have_fmt = true;
        } else if (id == "data") {
            // The frame size comes from the format block, whose zero checks also keep the division
            // below from dividing by zero.
            if (!have_fmt)
                throw AppError("WAV 文件缺少格式块（fmt）" + where);
            m_frame_size = std::int64_t{m_channels} * m_sample_width;
            m_frame_count = size / m_frame_size;
            m_data_offset = body;
            // With 4-byte frames, 4000 declared bytes of which 800 are present keep a frame count
            // of 1000 but let only 200 be read.
            m_data_bytes_in_file = std::min(size, std::max<std::int64_t>(0, file_size - body));
            return;
        }
        // Chunks are padded to an even length, so a body of 5 bytes takes 6.
        offset = body + size + (size & 1);
    }
}

void WavReader::set_position(std::int64_t frame) {
    if (frame < 0 || frame > m_frame_count)
        throw AppError("WAV 读取位置越界：" + std::to_string(frame) + "（共 " +
                       std::to_string(m_frame_count) + " 帧）");
    m_position = frame;
    m_stream_in_place = false;
}

std::string WavReader::read_frames(std::int64_t n) {
    std::string out;
    read_frames(n, out);
    return out;
}

void WavReader::read_frames(std::int64_t n, std::string& out) {
    // Negative when the position was set past the data present but within the declared count; the
    // clamp below makes that an empty read.
    const std::int64_t left_bytes = m_data_bytes_in_file - m_position * m_frame_size;
    const std::int64_t frames = std::min(n, std::max<std::int64_t>(0, left_bytes / m_frame_size));
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, frames) * m_frame_size));
    if (frames <= 0)
        return;
    if (!m_stream_in_place) {
        // An earlier short read leaves the fail bit set, which would make the seek fail.
        m_file.clear();
        m_file.seekg(m_data_offset + m_position * m_frame_size);
        m_stream_in_place = true;
    }
    m_file.read(out.data(), static_cast<std::streamsize>(out.size()));
    if (m_file.bad())
        throw AppError("读取 WAV 文件失败：" + path_text(m_path));
    const std::int64_t got = m_file.gcount() / m_frame_size;
    if (got < frames) { // the file shrank since it was opened
        out.resize(static_cast<std::size_t>(got * m_frame_size));
        // The stream may stand past the last whole frame, inside a partial one, so the next read
        // must seek again.
        m_stream_in_place = false;
    }
    m_position += got;
}

double wav_duration(const std::filesystem::path& path) {
    const WavReader wf(path);
    if (wf.frame_rate() <= 0)
        return 0.0;
    // Uses the declared count, so a truncated file still reports its declared length.
    return static_cast<double>(wf.frame_count()) / wf.frame_rate();
}

} // namespace qiravox
