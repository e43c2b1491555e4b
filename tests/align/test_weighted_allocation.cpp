#include "align/weighted_allocation.h"
#include "entry_expectations.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// Ten one-character words 一 … 十, 0.25 s each, the k-th starting at
// k × 0.375 s and from 六 on 0.75 s later still: a 0.875 s pause after 五.
std::vector<WordItem> counting_words() {
    const char* chars[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    std::vector<WordItem> words;
    for (int k = 0; k < 10; ++k) {
        const double start = k * 0.375 + (k >= 5 ? 0.75 : 0.0);
        words.push_back({start, start + 0.25, chars[k]});
    }
    return words;
}

TEST(WeightedAllocation, SharesUnitsByWeightAndEndsAtPauses) {
    struct Case {
        const char* name;
        std::vector<WordItem> words;
        std::vector<std::string> lines;
        std::vector<TimedText> entries;
    };
    const std::string twenty = [] {
        std::string s;
        for (int k = 0; k < 20; ++k)
            s += "甲";
        return s;
    }();
    const Case cases[] = {
        {"worked example",
         counting_words(),
         {"甲乙丙", "丁戊", "己庚辛壬。"},
         {{0.0, 1.91, "甲乙丙"}, {2.625, 2.9375, "丁戊"}, {3.0, 4.375, "己庚辛壬。"}}},
        // The first line's share of 9 units is cut to 8 so that the two
        // later lines still get one unit each: ends at indices 7, 8 and 9.
        {"a line leaves one unit for every later line",
         counting_words(),
         {twenty, "乙", "丙"},
         {{0.0, 3.6875, twenty}, {3.75, 4.0625, "乙"}, {4.125, 4.385, "丙"}}},
        // The pause after unit 2 lies inside the first line's window but
        // beyond the last index it may take (1): it is pulled back to 1.
        {"pause beyond the limit is pulled back",
         {{0.0, 0.25, "子"}, {0.25, 0.5, "丑"}, {0.5, 0.75, "寅"}, {1.5, 1.75, "卯"}},
         {"甲", "乙", "丙"},
         {{0.0, 0.5, "甲"}, {0.5, 0.91, "乙"}, {1.5, 1.76, "丙"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_entries(_entries_from_word_timestamps(c.words, c.lines, 5.0), c.entries);
    }
}

TEST(WeightedAllocation, PrefersAnchorAlignmentWhenTextsMatch) {
    std::vector<std::string> log;
    const auto entries =
        _entries_from_word_timestamps(counting_words(), {"一二三四五", "六七八九十"}, 5.0, 260,
                                      [&](const std::string& line) { log.push_back(line); });
    // The last line snaps back to the pause after 八: no extension follows
    // the very last unit, so the pause is worth more than reaching it.
    expect_entries(entries, {{0.0, 1.91, "一二三四五"}, {2.625, 4.0625, "六七八九十"}});
    EXPECT_EQ(log.size(), 1u);
}

TEST(WeightedAllocation, AbsentWithoutLinesOrWithFewerUnitsThanLines) {
    const std::vector<WordItem> two = {{0.0, 0.5, "子"}, {0.5, 1.0, "丑"}};
    EXPECT_FALSE(_entries_from_word_timestamps(two, {}, 5.0));
    EXPECT_FALSE(_entries_from_word_timestamps(two, {"甲", "乙", "丙"}, 5.0));
    expect_entries(_entries_from_word_timestamps(two, {"甲", "乙"}, 5.0),
                   {{0.0, 0.5, "甲"}, {0.5, 1.0, "乙"}});
}

} // namespace
} // namespace qiravox
