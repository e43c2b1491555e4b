/*
 * Checks the SRT writer from single time and text fields up to whole files. Times become hours,
 * minutes, seconds and milliseconds; texts are flattened so that they cannot be taken for a new
 * cue; the builder then pads, orders and numbers the cues.
 */
#include "subtitles/srt.h"
#include "subtitles/subtitle_times.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiravox {
namespace {

TEST(SrtTimefmt, FormatsRoundsTiesToEvenAndCarries) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 1.0625 and 1.1875 are exact in binary and so are true ties: 62.5 goes to 62 and 187.5 to
    // 188, the even neighbours. 59.9996 rounds up to a full second, which has to carry into the
    // minutes.
    const Case cases[] = {
        {0.0, "00:00:00,000"},      {3725.5, "01:02:05,500"},    {1.0625, "00:00:01,062"},
        {1.1875, "00:00:01,188"},   {59.9996, "00:01:00,000"},   {3599.9999, "01:00:00,000"},
        {0.9995, "00:00:01,000"},   {360000.0, "100:00:00,000"}, {0.007, "00:00:00,007"},
        {86399.25, "23:59:59,250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(srt_timefmt(c.seconds), c.text);
    }
}

// Callers pass checked times; anything else must still give a time text,
// never undefined arithmetic.
TEST(SrtTimefmt, TimesItCannotShowStayDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double t : {-7.0, -0.0, nan, -inf})
        EXPECT_EQ(srt_timefmt(t), "00:00:00,000") << t;
    for (const double t : {1e25, inf})
        EXPECT_EQ(srt_timefmt(t), srt_timefmt(MAX_SUBTITLE_SECONDS)) << t;
    // This is 1,000,000,000 seconds; larger values are shown as this one.
    EXPECT_EQ(srt_timefmt(MAX_SUBTITLE_SECONDS), "277777:46:40,000");
}

TEST(SrtCueText, KeepsEveryTextInsideItsCue) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A blank line ends a cue and "-->" marks a time line, so line breaks become single spaces and
    // two or more dashes before ">" shrink to one.
    const Case cases[] = {
        {"普通的一句 -> a > b -- c", "普通的一句 -> a > b -- c"},
        {"注入\n\n2\n00:00:05,000 --> 00:00:06,000\n假字幕",
         "注入 2 00:00:05,000 -> 00:00:06,000 假字幕"},
        {"00:00:09,000 --> 00:00:10,000", "00:00:09,000 -> 00:00:10,000"},
        {"a --->b ---->", "a ->b ->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(srt_cue_text(c.in), c.out);
    }
}

TEST(BuildSrt, AssemblesCues) {
    struct Case {
        const char* name;
        std::vector<TimedText> entries;
        double duration;
        std::string srt;
    };
    // Every cue is padded by 0.05 s on both sides. In the first row 世界 would start at 0.97 but
    // moves to 1.05, the previous end, and its end 2.55 is 1.45 s short of the audio, so it
    // stretches to 4.0. A tail of exactly 3 s is still filled; 3.45 s is not. In the degenerate
    // row b is left with no length after moving to 1.05 and gets 0.2 s.
    const Case cases[] = {
        {"blank entry skipped, overlap moved, tail stretched",
         {{0.0, 1.0, "你好"}, {0.98, 2.0, "  "}, {1.02, 2.5, "世界"}},
         4.0,
         "1\n00:00:00,000 --> 00:00:01,050\n你好\n\n"
         "2\n00:00:01,050 --> 00:00:04,000\n世界\n"},
        {"no entries", {}, 4.0, "\n"},
        {"only blank entries", {{0.0, 1.0, ""}, {1.0, 2.0, " \t　"}}, 4.0, "\n"},
        {"end clamped, tail gap zero",
         {{0.0, 1.0, "a"}},
         1.02,
         "1\n00:00:00,000 --> 00:00:01,020\na\n"},
        {"tail gap above three seconds",
         {{0.0, 1.0, "a"}},
         4.5,
         "1\n00:00:00,000 --> 00:00:01,050\na\n"},
        {"tail gap of three seconds",
         {{0.0, 1.0, "a"}},
         4.05,
         "1\n00:00:00,000 --> 00:00:04,050\na\n"},
        {"degenerate cues get the minimum length",
         {{1.0, 1.0, "a"}, {1.0, 1.0, "b"}},
         10.0,
         "1\n00:00:00,950 --> 00:00:01,050\na\n\n2\n00:00:01,050 --> 00:00:01,250\nb\n"},
        {"cue starting past the audio",
         {{5.0, 6.0, "a"}},
         5.0,
         "1\n00:00:04,950 --> 00:00:05,000\na\n"},
        {"text kept on its line",
         {{0.0, 1.0, "一\n\n2\n00:00:05,000 --> 00:00:06,000\n二"}},
         1.0,
         "1\n00:00:00,000 --> 00:00:01,000\n一 2 00:00:05,000 -> 00:00:06,000 二\n"},
        {"text trimmed, numbering counts written cues only",
         {{0.0, 0.5, " 一 "}, {0.6, 0.7, ""}, {10.0, 11.0, "\t二\u3000"}},
         20.0,
         "1\n00:00:00,000 --> 00:00:00,550\n一\n\n2\n00:00:09,950 --> 00:00:11,050\n二\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_srt_from_entries(c.entries, c.duration, 0.05), c.srt);
    }
}

TEST(BuildSrt, TailRuleLeavesThreeDigitHoursAlone) {
    // 360000 s is 100 hours. The late cue's tail is only 0.95 s, yet it stays unfilled because its
    // end needs three hour digits.
    const double start = 360000.0;
    const std::vector<TimedText> late = {{start, start + 1.0, "a"}};
    EXPECT_EQ(build_srt_from_entries(late, start + 2.0, 0.05),
              "1\n99:59:59,950 --> 100:00:01,050\na\n");
    // Ten seconds earlier the end still shows two hour digits, so the tail of 1.95 s is filled up
    // to 99:59:53.
    const std::vector<TimedText> early = {{start - 10.0, start - 9.0, "a"}};
    EXPECT_EQ(build_srt_from_entries(early, start - 7.0, 0.05),
              "1\n99:59:49,950 --> 99:59:53,000\na\n");
}

} // namespace
} // namespace qiravox
