#include "audio/frame_energy.h"

#include <gtest/gtest.h>
#include <string>

namespace qiravox {
namespace {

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

TEST(FrameEnergy, SixteenBitFastPathAgreesWithTheGeneralSum) {
    // Same samples as 16-bit and widened to 32-bit (value << 16): the 32-bit
    // energy is the 16-bit one scaled by 2^32 when the RMS is exact.
    std::string s16;
    std::string s32;
    for (int i = 0; i < 480; ++i) {
        const int v = (i % 2 == 0) ? 1234 : -1234;
        const auto u = static_cast<std::uint16_t>(v);
        s16 += bytes({u & 0xFF, u >> 8});
        s32 += bytes({0, 0, u & 0xFF, u >> 8});
    }
    EXPECT_EQ(frame_energy(s16, 2), 1234 * 1234);
    EXPECT_EQ(frame_energy(s32, 4), (1234LL << 16) * (1234LL << 16));
}

} // namespace
} // namespace qiravox
