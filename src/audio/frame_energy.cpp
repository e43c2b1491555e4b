#include "audio/frame_energy.h"

#include "audio/wav_reader.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace qiravox {

namespace {

std::int64_t read_sample(const unsigned char* p, int width) {
    std::uint32_t u = 0;
    for (int i = 0; i < width; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    const int shift = 32 - 8 * width;
    return static_cast<std::int32_t>(u << shift) >> shift;
}

// Squares of 16-bit samples are at most 2^30, so an integer sum of fewer than
// 2^22 of them stays below 2^53: every partial sum is then exact in double
// too, and the integer sum equals the double sum bit for bit. This loop runs
// over every sample of an hour-long recording, hence the SSE2 path.
double sum_squares_16(const unsigned char* p, std::size_t n) {
    std::uint64_t s = 0;
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        // Four sums of two squares, each at most 2^31: exact as unsigned 32-bit.
        const __m128i sq = _mm_madd_epi16(v, v);
        acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(sq, zero));
        acc = _mm_add_epi64(acc, _mm_unpackhi_epi32(sq, zero));
    }
    std::uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    s = lanes[0] + lanes[1];
#endif
    for (; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        s += static_cast<std::uint32_t>(std::int32_t{v} * v);
    }
    return static_cast<double>(s);
}

double sum_squares(const unsigned char* p, std::size_t n, int width) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<double>(read_sample(p + i * width, width));
        s += v * v;
    }
    return s;
}

// Analysis frames read per call to the reader: a constant 240 KB buffer at
// 16 kHz instead of one small read per frame.
constexpr std::int64_t kFramesPerRead = 256;

} // namespace

std::uint32_t frame_rms(std::string_view pcm, int sample_width) {
    if (sample_width < 1 || sample_width > 4 || pcm.empty() || pcm.size() % sample_width != 0)
        return 0;
    const std::size_t n = pcm.size() / sample_width;
    const auto* p = reinterpret_cast<const unsigned char*>(pcm.data());
    const double s = (sample_width == 2 && n < (std::size_t{1} << 22))
                         ? sum_squares_16(p, n)
                         : sum_squares(p, n, sample_width);
    return static_cast<std::uint32_t>(std::sqrt(s / static_cast<double>(n)));
}

std::vector<std::uint32_t> wav_frame_rms(const std::filesystem::path& wav_path, int frame_ms) {
    WavReader wf(wav_path);
    const std::int64_t fr = wf.frame_rate() == 0 ? 16000 : wf.frame_rate();
    const int sw = wf.sample_width() == 0 ? 2 : wf.sample_width();
    // A frame longer than any data chunk (2^32 bytes) reads the same as the
    // whole file; capping it keeps the byte counts below far from overflow.
    const auto frame_len = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(static_cast<double>(fr * frame_ms) / 1000.0), 1,
        std::int64_t{1} << 32);
    const std::int64_t frame_bytes = frame_len * wf.channels() * wf.sample_width();
    const std::int64_t per_read =
        std::max<std::int64_t>(1, std::min(kFramesPerRead, (std::int64_t{1} << 24) / frame_bytes));
    std::vector<std::uint32_t> rms;
    rms.reserve(static_cast<std::size_t>(wf.frames_in_file() / frame_len + 1));
    std::string block;
    for (;;) {
        wf.read_frames(frame_len * per_read, block);
        const std::string_view pcm(block);
        for (std::size_t at = 0; at < pcm.size(); at += frame_bytes)
            rms.push_back(frame_rms(pcm.substr(at, frame_bytes), sw));
        if (static_cast<std::int64_t>(pcm.size()) < frame_bytes * per_read)
            break;
    }
    wf.close();
    return rms;
}

} // namespace qiravox
