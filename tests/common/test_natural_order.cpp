// Natural order of file names: numbers by value, letters without case.
#include "common/natural_order.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qiravox {
namespace {

TEST(NaturalOrder, SortsNumberedNamesByTheirNumbers) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> sorted;
    };
    // In the tie, a010 and a10 both mean 10, and "0" sorts before "1" at the first differing byte.
    // The last pair has 23 and 24 digits, more than a 64-bit integer can hold, so a comparison
    // through one would overflow.
    const std::vector<Case> cases = {
        {{"ep10.mp4", "ep2.mp4", "ep1.mp4"}, {"ep1.mp4", "ep2.mp4", "ep10.mp4"}},
        {{"ep03", "ep04", "ep02", "ep01"}, {"ep01", "ep02", "ep03", "ep04"}},
        // Leading zeros do not change the value; the byte order decides a tie.
        {{"a010", "a9", "a10"}, {"a9", "a010", "a10"}},
        {{"B.mp3", "a.mp3", "C.mp3"}, {"a.mp3", "B.mp3", "C.mp3"}},
        {{"/s2/ep01.mp4", "/s1/ep02.mp4", "/s1/ep01.mp4"},
         {"/s1/ep01.mp4", "/s1/ep02.mp4", "/s2/ep01.mp4"}},
        {{"第十集2.mp4", "第十集10.mp4", "第十集"}, {"第十集", "第十集2.mp4", "第十集10.mp4"}},
        {{"x99999999999999999999999", "x100000000000000000000000"},
         {"x99999999999999999999999", "x100000000000000000000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        std::vector<std::string> got = c.given;
        std::sort(got.begin(), got.end(),
                  [](const auto& a, const auto& b) { return natural_less(a, b); });
        EXPECT_EQ(got, c.sorted);
    }
}

// std::sort needs a strict order: a comparison that calls a name less than itself makes its
// behaviour undefined.
TEST(NaturalOrder, IsStrict) {
    EXPECT_FALSE(natural_less("ep1", "ep1"));
    // Exactly one direction may be true. Both names mean 1, yet they must not count as equal, or
    // their order after a sort would be left open.
    EXPECT_TRUE(natural_less("ep1", "ep01") != natural_less("ep01", "ep1"));
}

} // namespace
} // namespace qiravox
