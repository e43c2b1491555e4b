/*
 * Checks three steps that spread text lines over speech spans: joining spans until at most n
 * remain, giving each span a number of lines by its duration, and dealing the lines out in order
 * by those numbers. Joining is also compared with a plain scan-and-join loop on random spans. The
 * numbers may add up to more than the lines there are, so the dealing step has to cope with
 * running out.
 */
#include "align/span_allocation.h"

#include <gtest/gtest.h>
#include <random>

namespace qiravox {
namespace {

using Spans = std::vector<SpeechSegment>;

TEST(MergeSegments, JoinsSmallestGapsFirstEarliestOnTies) {
    struct Case {
        const char* name;
        Spans segs;
        std::size_t n;
        Spans merged;
    };
    // A gap is the next start minus this end, and a joined span keeps the first start and the
    // later end. In the case with {0, 10}, joining {1, 2} must keep the end at 10: the gap to 11
    // is then 1 and is closed next. With an end of 2 it would be 9, and the gap of 8 before 20
    // would wrongly go first.
    const Case cases[] = {
        {"smallest gap first",
         {{0.0, 1.0}, {1.2, 2.0}, {2.1, 3.0}, {5.0, 6.0}},
         2,
         {{0.0, 3.0}, {5.0, 6.0}}},
        {"equal gaps go to the earliest pair", {{0, 1}, {1.5, 2}, {2.5, 3}}, 2, {{0, 2}, {2.5, 3}}},
        {"overlap counts as a negative gap", {{0, 1}, {1.5, 2}, {1.9, 3}}, 2, {{0, 1}, {1.5, 3}}},
        {"a span inside the one before leaves its end",
         {{0, 5}, {1, 2}, {9, 10}},
         2,
         {{0, 5}, {9, 10}}},
        {"the later end narrows the next gap",
         {{0, 10}, {1, 2}, {11, 12}, {20, 21}},
         2,
         {{0, 12}, {20, 21}}},
        {"starts out of order: a join can make the next gap the smallest",
         {{5, 6}, {0, 1}, {3, 4}, {9, 10}},
         2,
         {{5, 6}, {9, 10}}},
        {"zero means one", {{0, 1}, {2, 3}, {4, 5}}, 0, {{0, 5}}},
        {"n or fewer unchanged", {{0, 1}, {2, 3}}, 2, {{0, 1}, {2, 3}}},
        {"empty stays empty", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_segments_to_n(c.segs, c.n), c.merged);
    }
}

// Merging as plainly as possible: scan for the smallest gap, join, repeat.
Spans plain_merge(Spans spans, std::size_t n) {
    // Taking at least 1 makes n = 0 mean one span, and ensures two or more spans inside the loop,
    // so best + 1 is a valid index. An empty list skips the loop.
    while (spans.size() > std::max<std::size_t>(n, 1)) {
        std::size_t best = 0;
        for (std::size_t k = 1; k + 1 < spans.size(); ++k) {
            // The strict comparison leaves equal gaps to the earliest pair.
            if (spans[k + 1].start - spans[k].end < spans[best + 1].start - spans[best].end)
                best = k;
        }
        spans[best].end = std::max(spans[best].end, spans[best + 1].end);
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return spans;
}

TEST(MergeSegments, AgreesWithPlainMergingOnRandomSpans) {
    // Times on a coarse grid, so that equal gaps are common; spans that
    // overlap, contain each other or come out of order.
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&](int lo, int hi) {
            return std::uniform_int_distribution<>(lo, hi)(rng);
        };
        Spans spans(static_cast<std::size_t>(pick(0, 30)));
        double t = 0.0;
        for (SpeechSegment& s : spans) {
            // Steps run from -2 to 3 s in halves. Multiples of 0.5 are exact in a double, so equal
            // gaps really compare equal.
            t += 0.5 * pick(-4, 6);
            s = {t, t + 0.5 * pick(1, 8)};
        }
        const auto n = static_cast<std::size_t>(pick(0, 12));
        SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n);
        ASSERT_EQ(merge_segments_to_n(spans, n), plain_merge(spans, n));
    }
}

TEST(AllocateCounts, LargestRemainderWithOneLinePerSpan) {
    using Counts = std::vector<std::size_t>;
    struct Case {
        const char* name;
        Spans segs;
        std::size_t n_lines;
        Counts counts;
    };
    // In the first case 6 s and 2 s share 5 lines as 3.75 and 1.25; whole parts give 3 and 1, and
    // the larger remainder takes the last line. Every span gets at least one line, so in the case
    // with {0, 4.8} the counts add up to 6 for 5 lines.
    const Case cases[] = {
        {"larger remainder gets the extra line", {{0.0, 6.0}, {6.5, 8.5}}, 5, {4, 1}},
        {"equal remainders go to the earlier span", {{0, 1}, {2, 3}}, 3, {2, 1}},
        {"short spans cannot give, the long one does",
         {{0, 10}, {10, 10.1}, {11, 11.1}},
         4,
         {2, 1, 1}},
        {"more spans than lines leaves a surplus",
         {{0, 4.8}, {5, 5.1}, {6, 6.05}, {7, 7.05}},
         5,
         {3, 1, 1, 1}},
        {"zero-length span counts as 0.01 s", {{0, 0}, {1, 1.99}}, 2, {1, 1}},
        {"no spans", {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_allocate_counts_by_duration(c.segs, c.n_lines), c.counts);
    }
}

TEST(AllocateLines, ContiguousGroupsCutAtTheEnd) {
    using Groups = std::vector<std::vector<std::string>>;
    const std::vector<std::string> lines = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(_allocate_lines_by_counts(lines, {2, 3}), (Groups{{"a", "b"}, {"c", "d", "e"}}));
    // The counts ask for six lines but there are five, so the last group is empty; there is still
    // one group per count.
    EXPECT_EQ(_allocate_lines_by_counts(lines, {3, 1, 1, 1}),
              (Groups{{"a", "b", "c"}, {"d"}, {"e"}, {}}));
    EXPECT_EQ(_allocate_lines_by_counts(lines, {}), Groups{});
}

} // namespace
} // namespace qiravox
