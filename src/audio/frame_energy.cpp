#include "audio/frame_energy.h"

#include <cmath>

namespace qiravox {

namespace {

std::int64_t read_sample(const unsigned char* p, int width) {
    std::uint32_t u = 0;
    for (int i = 0; i < width; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    const int shift = 32 - 8 * width;
    return static_cast<std::int32_t>(u << shift) >> shift;
}

// Squares of 16-bit samples are below 2^31, so an integer sum of fewer than
// 2^22 of them stays below 2^53: every partial sum is then exact in double
// too, and the integer loop gives the double sum bit for bit, only faster.
double sum_squares_16(const unsigned char* p, std::size_t n) {
    std::int64_t s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        s += std::int32_t{v} * v;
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

std::int64_t frame_energy(std::string_view pcm, int sample_width) {
    if (sample_width < 1 || sample_width > 4 || pcm.empty() || pcm.size() % sample_width != 0)
        return 0;
    const std::size_t n = pcm.size() / sample_width;
    const auto* p = reinterpret_cast<const unsigned char*>(pcm.data());
    const double s = (sample_width == 2 && n < (std::size_t{1} << 22))
                         ? sum_squares_16(p, n)
                         : sum_squares(p, n, sample_width);
    const auto rms = static_cast<std::int64_t>(std::sqrt(s / static_cast<double>(n)));
    return rms * rms;
}

} // namespace qiravox
