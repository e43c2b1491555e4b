#include "audio/frame_energy.h"

#include <cmath>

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

} // namespace qiravox
