/*
 * Pins frame_energy to hand-worked results: the root of the mean square of little-endian signed
 * samples, cut to an integer and then squared. Empty input, a partial sample and widths 0 and 5
 * give 0. A second test encodes the same samples as 16-bit and 32-bit PCM and compares both with a
 * plain double sum made in the test.
 */
#include "audio/frame_energy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qiravox {
namespace {

// Takes ints so a case can list byte values above 0x7F without a narrowing error; each is cut to
// its low byte.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(FrameEnergy, IsTheSquaredTruncatedRmsOfSignedSamples) {
    struct Case {
        const char* name;
        std::string pcm;
        int width;
        std::int64_t want;
    };
    const Case cases[] = {
        {"empty", "", 2, 0},
        // 3, 4: sqrt(12.5) = 3.53 -> 3
        {"16-bit truncates the root", bytes({3, 0, 4, 0}), 2, 9},
        {"16-bit negative full scale", bytes({0, 0x80, 0, 0x80}), 2, 32768LL * 32768},
        // 8-bit samples are read as signed: 0x80 is -128, 0x7F is 127; sqrt(16256.5) -> 127
        {"8-bit read as signed", bytes({0x80, 0x7F}), 1, 127 * 127},
        {"24-bit", bytes({0, 0, 0x80, 0xFF, 0xFF, 0x7F}), 3, 8388607LL * 8388607},
        {"32-bit minimum", bytes({0, 0, 0, 0x80}), 4, 2147483648LL * 2147483648LL},
        {"length not a whole sample", bytes({1, 2, 3}), 2, 0},
        {"width 0", bytes({1, 2}), 0, 0},
        {"width 5", bytes({1, 2, 3, 4, 5}), 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame_energy(c.pcm, c.width), c.want);
    }
}

// 16-bit frames take a vectorised integer path; the same samples widened to
// 32 bits (value << 16) take the general double sum. Both must agree.
TEST(FrameEnergy, SixteenBitPathAgreesWithTheGeneralSum) {
    // The two zero low bytes multiply each value by 65536: -2 is FE FF in 16 bits and 00 00 FE FF,
    // or -131072, in 32.
    const auto widened_pair = [](const std::vector<int>& samples) {
        std::string s16;
        std::string s32;
        for (const int v : samples) {
            const auto u = static_cast<std::uint16_t>(v);
            s16 += bytes({u & 0xFF, u >> 8});
            s32 += bytes({0, 0, u & 0xFF, u >> 8});
        }
        return std::pair{s16, s32};
    };
    std::vector<std::vector<int>> frames;
    frames.push_back(std::vector<int>(480, -32768)); // pair sums of 2^31 must not wrap
    std::vector<int> mixed;
    std::uint32_t x = 12345;
    for (int i = 0; i < 483; ++i) { // not a multiple of the vector width
        // Unsigned overflow wraps, so every run yields the same samples.
        x = x * 1103515245 + 12345;
        mixed.push_back(static_cast<int>(x >> 16) - 32768);
    }
    frames.push_back(mixed);
    frames.push_back({1234, -1234, 1234});
    for (const auto& f : frames) {
        const auto [s16, s32] = widened_pair(f);
        double sum = 0;
        for (const int v : f)
            sum += double(v) * v;
        const auto rms = static_cast<std::int64_t>(std::sqrt(sum / f.size()));
        EXPECT_EQ(frame_energy(s16, 2), rms * rms);
        // Samples 65536 times larger give a root 65536 times larger. For the full-scale frame that
        // is 2^31, which fits uint32_t but not int32_t.
        EXPECT_EQ(frame_rms(s32, 4), std::uint32_t(std::sqrt(sum * 65536.0 * 65536.0 / f.size())));
    }
    // A fixed anchor that does not depend on the sum above: 32768 squared is 2^30.
    EXPECT_EQ(frame_energy(widened_pair(frames[0]).first, 2), std::int64_t{1} << 30);
}

} // namespace
} // namespace qiravox
