/*
 * Checks the pass that makes cue times fit for writing: sorted, free of overlaps, inside the
 * recording and never of zero length at the precision the format shows. Each table row gives cues,
 * the recording's duration and the format's time step in milliseconds, 1 or 10, with the cues
 * expected back. Blank cues and an unknown duration are the exceptions to these rules.
 */
#include "subtitles/cue_checks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qiravox {
namespace {

struct Span {
    double start;
    double end;
    std::string text;
};

std::vector<TimedText> cues_of(const std::vector<Span>& spans) {
    std::vector<TimedText> out;
    for (const Span& s : spans)
        out.push_back({s.start, s.end, s.text});
    return out;
}

TEST(CheckedCues, EveryRuleAsTheFormatShowsItsTimes) {
    struct Case {
        const char* name;
        std::vector<Span> in;
        double duration;
        int step_ms;
        std::vector<Span> out;
    };
    // Rules build on each other in time order. In the second row d starts at 3.0 but c ends at
    // 4.0, so d moves to 4.0; its end 3.5 now lies before its start and becomes 4.001. Cues past
    // the end are placed from the end backwards: with 10.0 s and a 1 ms step, b takes 9.999 to
    // 10.0 and c, which starts earlier, 9.998 to 9.999. With a 10 ms step the last cue needs 9.99
    // to 10.0, which cuts the cue before it to 9.99.
    const std::vector<Case> cases = {
        {"cues in order stay as they are",
         {{0.0, 1.0, "a"}, {1.0, 2.5, "b"}, {4.0, 5.0, "c"}},
         5.0,
         1,
         {{0.0, 1.0, "a"}, {1.0, 2.5, "b"}, {4.0, 5.0, "c"}}},
        {"time order, equal starts in the order received",
         {{3.0, 4.0, "c"}, {1.0, 2.0, "a"}, {3.0, 3.5, "d"}},
         10.0,
         1,
         {{1.0, 2.0, "a"}, {3.0, 4.0, "c"}, {4.0, 4.001, "d"}}},
        {"an overlap starts at the previous end",
         {{0.0, 2.0, "a"}, {1.5, 3.0, "b"}},
         10.0,
         1,
         {{0.0, 2.0, "a"}, {2.0, 3.0, "b"}}},
        {"zero length and an end before the start get one millisecond",
         {{1.0, 1.0, "a"}, {2.0, 1.5, "b"}, {3.0, 3.0004, "c"}},
         10.0,
         1,
         {{1.0, 1.001, "a"}, {2.0, 2.001, "b"}, {3.0, 3.001, "c"}}},
        {"centiseconds: a length that shows as none gets one centisecond",
         {{1.0, 1.004, "a"}, {2.0, 2.02, "b"}},
         10.0,
         10,
         {{1.0, 1.01, "a"}, {2.0, 2.02, "b"}}},
        {"a start before the recording moves to its start",
         {{-0.5, 0.5, "a"}},
         10.0,
         1,
         {{0.0, 0.5, "a"}}},
        {"an end past the recording comes back to its end",
         {{9.5, 10.5, "a"}},
         10.0,
         1,
         {{9.5, 10.0, "a"}}},
        {"cues wholly past the end take the last milliseconds, in order",
         {{8.0, 9.0, "a"}, {11.0, 12.0, "b"}, {10.5, 10.6, "c"}},
         10.0,
         1,
         {{8.0, 9.0, "a"}, {9.998, 9.999, "c"}, {9.999, 10.0, "b"}}},
        {"making room at the end moves an earlier cue's end",
         {{9.0, 10.0, "a"}, {12.0, 13.0, "b"}},
         10.0,
         10,
         {{9.0, 9.99, "a"}, {9.99, 10.0, "b"}}},
        {"blank cues keep their times and count for nothing",
         {{0.0, 2.0, "a"}, {1.0, 1.0, " \u3000 "}, {1.5, 3.0, "b"}},
         10.0,
         1,
         {{0.0, 2.0, "a"}, {1.0, 1.0, " \u3000 "}, {2.0, 3.0, "b"}}},
        {"an unknown duration sets no end",
         {{3725.125, 3726.0, "a"}},
         UNKNOWN_DURATION,
         1,
         {{3725.125, 3726.0, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TimedText> got = checked_cues(cues_of(c.in), c.duration, c.step_ms);
        // A fatal check, because the loop below indexes both lists by the same position.
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, c.out[i].text);
            // The tolerance is far below the finest step of 0.001 s, so it absorbs rounding
            // without hiding a wrong step.
            EXPECT_NEAR(got[i].start, c.out[i].start, 1e-9);
            EXPECT_NEAR(got[i].end, c.out[i].end, 1e-9);
        }
    }
}

TEST(CheckedCues, KeepSpeakersAndWords) {
    // The end lies before the start, so the cue's times have to be corrected; the speaker and the
    // word list must come through that unchanged.
    TimedText cue{2.0, 1.0, "a", "7", {{1.0, 1.5, "a"}}};
    const std::vector<TimedText> got = checked_cues({cue}, 10.0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].speaker, "7");
    EXPECT_EQ(got[0].words, cue.words);
}

} // namespace
} // namespace qiravox
