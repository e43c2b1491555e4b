// Shared check of the alignment tests: timed entries equal to the expected
// ones, times to 1e-9 s.
#pragma once

#include "common/types.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace qiravox {

inline void expect_entries(const std::optional<std::vector<TimedText>>& got,
                           const std::vector<TimedText>& expected) {
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((*got)[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR((*got)[i].end, expected[i].end, 1e-9);
        EXPECT_EQ((*got)[i].text, expected[i].text);
    }
}

} // namespace qiravox
