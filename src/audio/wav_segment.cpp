#include "audio/wav_segment.h"

#include "common/app_error.h"

#include <cmath>

namespace qiravox {

namespace {

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::int64_t _clamp_int(double v, std::int64_t lo, std::int64_t hi) {
    std::int64_t x = lo;
    if (!std::isnan(v)) {
        const double t = std::trunc(v);
        if (t <= -9.2e18)
            x = lo;
        else if (t >= 9.2e18)
            x = hi;
        else
            x = static_cast<std::int64_t>(t);
    }
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

std::string _build_wav_bytes(const std::string& pcm_bytes, int nch, int sampwidth, int framerate) {
    if (nch < 1 || sampwidth < 1 || sampwidth > 4 || framerate < 1)
        throw AppError("无效的 WAV 参数：声道 " + std::to_string(nch) + "，位宽 " +
                       std::to_string(sampwidth) + "，采样率 " + std::to_string(framerate));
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
    put_le(out, static_cast<std::uint32_t>(nch) * framerate * sampwidth, 4);
    put_le(out, static_cast<std::uint32_t>(nch * sampwidth), 2);
    put_le(out, static_cast<std::uint32_t>(8 * sampwidth), 2);
    out += "data";
    put_le(out, data_len, 4);
    out += pcm_bytes;
    return out;
}

} // namespace qiravox
