#include "audio/ogg_opus.h"

#include "common/app_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vector>

namespace qiravox {

namespace {

// Any fixed value: the stream is the only one in its file.
constexpr int SERIAL_NUMBER = 0x51565831;
// Ogg Opus counts time in 48 kHz samples whatever the input rate.
constexpr int GRANULE_RATE = 48000;
// 20 ms packets, the size speech recognisers expect.
constexpr int FRAMES_PER_SECOND = 50;
// Opus in its transform mode at a middle complexity: an hour of audio
// encodes in a few seconds of one core, where the speech mode at its lowest
// complexity takes twice that, and at 32 kbit/s for 8 kHz of audio bandwidth
// both keep speech intact.
constexpr int UPLOAD_OPUS_COMPLEXITY = 4;
// The largest packet Opus writes.
constexpr int MAX_PACKET = 1275 * 3;

constexpr const char VENDOR[] = "qiravox";

struct EncoderDeleter {
    void operator()(OpusEncoder* enc) const { opus_encoder_destroy(enc); }
};

[[noreturn]] void fail(int code) {
    throw AppError(std::string("Opus 编码失败：") + opus_strerror(code));
}

void check(int code) {
    if (code != OPUS_OK)
        fail(code);
}

void put_le16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put_le32(std::string& out, std::uint32_t v) {
    put_le16(out, v & 0xffff);
    put_le16(out, v >> 16);
}

// The identification header: version 1, no output gain, mapping family 0.
std::string opus_head(int channels, int pre_skip, int input_rate) {
    std::string head = "OpusHead";
    head.push_back(1);
    head.push_back(static_cast<char>(channels));
    put_le16(head, static_cast<std::uint32_t>(pre_skip));
    put_le32(head, static_cast<std::uint32_t>(input_rate));
    put_le16(head, 0);
    head.push_back(0);
    return head;
}

// The comment header: the vendor and no comment.
std::string opus_tags() {
    std::string tags = "OpusTags";
    put_le32(tags, sizeof VENDOR - 1);
    tags += VENDOR;
    put_le32(tags, 0);
    return tags;
}

// One Ogg stream written into a string as its pages complete.
class OggWriter {
  public:
    OggWriter() { ogg_stream_init(&m_stream, SERIAL_NUMBER); }
    ~OggWriter() { ogg_stream_clear(&m_stream); }
    OggWriter(const OggWriter&) = delete;
    OggWriter& operator=(const OggWriter&) = delete;

    // `flush` ends the page after this packet (the headers stand alone).
    void packet(const unsigned char* data, long size, std::int64_t granule, bool last, bool flush) {
        ogg_packet p{};
        p.packet = const_cast<unsigned char*>(data);
        p.bytes = size;
        p.b_o_s = m_packets == 0 ? 1 : 0;
        p.e_o_s = last ? 1 : 0;
        p.granulepos = granule;
        p.packetno = m_packets++;
        if (ogg_stream_packetin(&m_stream, &p) != 0)
            throw AppError("Ogg 封装失败");
        ogg_page page;
        while (flush || last ? ogg_stream_flush(&m_stream, &page) != 0
                             : ogg_stream_pageout(&m_stream, &page) != 0) {
            m_out.append(reinterpret_cast<const char*>(page.header),
                         static_cast<std::size_t>(page.header_len));
            m_out.append(reinterpret_cast<const char*>(page.body),
                         static_cast<std::size_t>(page.body_len));
        }
    }
    void packet(const std::string& bytes, bool flush) {
        packet(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<long>(bytes.size()), 0, false, flush);
    }

    std::string take() { return std::move(m_out); }

  private:
    ogg_stream_state m_stream{};
    std::int64_t m_packets = 0;
    std::string m_out;
};

using EncoderPtr = std::unique_ptr<OpusEncoder, EncoderDeleter>;

EncoderPtr make_encoder(int channels, int frame_rate) {
    const bool opus_rate = frame_rate == 8000 || frame_rate == 12000 || frame_rate == 16000 ||
                           frame_rate == 24000 || frame_rate == 48000;
    if (channels < 1 || channels > 2 || !opus_rate)
        throw AppError("Opus 编码不支持该音频格式：" + std::to_string(channels) + " 声道，" +
                       std::to_string(frame_rate) + " Hz");
    int error = OPUS_OK;
    EncoderPtr enc(
        opus_encoder_create(frame_rate, channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error));
    if (!enc)
        fail(error);
    check(opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(UPLOAD_OPUS_BITRATE)));
    check(opus_encoder_ctl(enc.get(), OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND)));
    check(opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(UPLOAD_OPUS_COMPLEXITY)));
    return enc;
}

} // namespace

// The encoder delays its output by its look-ahead: the input is followed by
// silence until the packets cover that too, and the last page's granule
// position cuts the decoded stream back to the input's length. The newest
// packet is held back until the next one exists, because only at the end is
// it known which packet is the last.
struct OggOpusEncoder::State {
    EncoderPtr enc;
    int channels;
    int scale;         // 48 kHz samples per input sample
    int packet_frames; // input sample frames per packet
    opus_int32 lookahead = 0;
    OggWriter ogg;
    std::vector<opus_int16> block; // the next packet's input, interleaved
    std::size_t filled = 0;        // samples of `block` taken from the input
    std::string carry;             // bytes of an incomplete sample frame
    std::int64_t frames_in = 0;
    std::int64_t packets = 0; // encoded so far
    std::vector<unsigned char> held;
    unsigned char scratch[MAX_PACKET];

    void encode_block() {
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(filled), block.end(), opus_int16{0});
        const opus_int32 size =
            opus_encode(enc.get(), block.data(), packet_frames, scratch, MAX_PACKET);
        if (size < 0)
            fail(size);
        if (packets > 0)
            ogg.packet(held.data(), static_cast<long>(held.size()), packets * packet_frames * scale,
                       false, false);
        held.assign(scratch, scratch + size);
        ++packets;
        filled = 0;
    }

    // Takes whole little-endian samples, whatever the host's byte order.
    void take(std::string_view bytes) {
        const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t b = 0; b + 1 < bytes.size(); b += 2) {
            const auto u = static_cast<std::uint16_t>(src[b] | (src[b + 1] << 8));
            std::memcpy(&block[filled++], &u, sizeof u);
            if (filled == block.size())
                encode_block();
        }
    }
};

OggOpusEncoder::OggOpusEncoder(int channels, int frame_rate) : m(std::make_unique<State>()) {
    m->enc = make_encoder(channels, frame_rate);
    m->channels = channels;
    m->scale = GRANULE_RATE / frame_rate;
    m->packet_frames = frame_rate / FRAMES_PER_SECOND;
    m->block.resize(static_cast<std::size_t>(m->packet_frames * channels));
    check(opus_encoder_ctl(m->enc.get(), OPUS_GET_LOOKAHEAD(&m->lookahead)));
    m->ogg.packet(opus_head(channels, static_cast<int>(m->lookahead) * m->scale, frame_rate), true);
    m->ogg.packet(opus_tags(), true);
}

OggOpusEncoder::~OggOpusEncoder() = default;

void OggOpusEncoder::append(std::string_view pcm) {
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(m->channels);
    if (!m->carry.empty()) {
        const std::size_t need = std::min(frame_bytes - m->carry.size(), pcm.size());
        m->carry.append(pcm.substr(0, need));
        pcm.remove_prefix(need);
        if (m->carry.size() < frame_bytes)
            return;
        m->take(m->carry);
        ++m->frames_in;
        m->carry.clear();
    }
    const std::size_t whole = pcm.size() / frame_bytes * frame_bytes;
    m->take(pcm.substr(0, whole));
    m->frames_in += static_cast<std::int64_t>(whole / frame_bytes);
    m->carry.assign(pcm.substr(whole));
}

std::string OggOpusEncoder::finish() {
    const std::int64_t needed = std::max<std::int64_t>(
        1, (m->lookahead + m->frames_in + m->packet_frames - 1) / m->packet_frames);
    while (m->packets < needed)
        m->encode_block();
    const std::int64_t end_granule = (m->lookahead + m->frames_in) * m->scale;
    m->ogg.packet(m->held.data(), static_cast<long>(m->held.size()), end_granule, true, false);
    return m->ogg.take();
}

std::string encode_ogg_opus(std::string_view pcm, int channels, int frame_rate) {
    OggOpusEncoder encoder(channels, frame_rate);
    encoder.append(pcm);
    return encoder.finish();
}

} // namespace qiravox
