/*
 * Cuts a time span out of an open WAV as raw PCM, and builds a complete WAV file in memory around
 * PCM bytes. The two halves share no state: the cut takes rate and length from the reader, while
 * the builder writes whatever channel count, sample width and rate its caller passes. Seconds
 * become frames by rounding, and a span that runs past the end is shortened, not refused.
 */
#include "audio/wav_segment.h"

#include "common/app_error.h"

#include <cmath>

namespace qiravox {

namespace {

// Shifting emits the lowest byte first whatever the host's byte order: 44100 (0xAC44) in 2 bytes
// becomes 44 AC.
void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::int64_t _clamp_int(double v, std::int64_t lo, std::int64_t hi) {
    // 2^63: every finite double below it and at or above -2^63 fits int64 exactly.
    constexpr double kTwo63 = 9223372036854775808.0;
    std::int64_t x = lo;
    if (std::isfinite(v)) {
        const double t = std::trunc(v);
        // Casting a double outside the int64 range is undefined, so both bounds are tested before
        // the cast; anything below -2^63 keeps `lo`.
        if (t >= kTwo63)
            x = hi;
        else if (t >= -kTwo63)
            x = static_cast<std::int64_t>(t);
    }
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

std::string _read_pcm_segment_from_wav(WavReader& wf, double st_s, double dur_s) {
    const std::int64_t fr = wf.frame_rate();
    const std::int64_t nframes = wf.frame_count();
    if (fr <= 0 || nframes <= 0)
        return {};
    // Ties to even; NaN counts as below 0.0.
    const double start = std::nearbyint((st_s > 0.0 ? st_s : 0.0) * static_cast<double>(fr));
    const double want = std::nearbyint((dur_s > 0.0 ? dur_s : 0.0) * static_cast<double>(fr));
    // An infinite duration passes here and is cut to the frames left below.
    if (!(want > 0.0) || start >= static_cast<double>(nframes))
        return {};
    const std::int64_t start_f = _clamp_int(start, 0, nframes);
    if (start_f >= nframes)
        return {};
    // At 8000 Hz with 20000 frames, a span of 1 s from 2 s starts at 16000 and wants 8000 frames,
    // but only 4000 are left, so 4000 are read.
    const std::int64_t left = nframes - start_f;
    const std::int64_t count =
        want > static_cast<double>(left) ? left : static_cast<std::int64_t>(want);
    try {
        wf.set_position(start_f);
    } catch (const AppError&) {
        // The read then starts wherever the reader stands.
    }
    return wf.read_frames(count);
}

std::string _build_wav_bytes(const std::string& pcm_bytes, int nch, int sampwidth, int framerate) {
    // Every header field must hold its value: a block align above 16 bits or a
    // byte rate above 32 bits would wrap silently.
    const std::int64_t block_align = std::int64_t{nch} * sampwidth;
    if (nch < 1 || sampwidth < 1 || sampwidth > 4 || framerate < 1 || block_align > 0xFFFF ||
        block_align * framerate > 0xFFFFFFFF)
        throw AppError("无效的 WAV 参数：声道 " + std::to_string(nch) + "，位宽 " +
                       std::to_string(sampwidth) + "，采样率 " + std::to_string(framerate));
    // The RIFF size field counts the 36 header bytes after it plus the data, and that sum must fit
    // 32 bits.
    if (pcm_bytes.size() > 0xFFFFFFFFu - 36)
        throw AppError("PCM 数据过大，无法写入 WAV：" + std::to_string(pcm_bytes.size()) + " 字节");
    const auto data_len = static_cast<std::uint32_t>(pcm_bytes.size());
    std::string out;
    out.reserve(44 + pcm_bytes.size());
    out += "RIFF";
    put_le(out, 36 + data_len, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(nch), 2);
    put_le(out, static_cast<std::uint32_t>(framerate), 4);
    // Mono 2-byte samples at 16000 Hz give a byte rate of 32000, a block align of 2 and 16 bits
    // per sample.
    put_le(out, static_cast<std::uint32_t>(block_align * framerate), 4);
    put_le(out, static_cast<std::uint32_t>(block_align), 2);
    put_le(out, static_cast<std::uint32_t>(8 * sampwidth), 2);
    out += "data";
    put_le(out, data_len, 4);
    out += pcm_bytes;
    return out;
}

} // namespace qiravox
