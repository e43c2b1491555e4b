/*
 * Drives the SRT, VTT and ASS time formatters from one table, so each row pins down how a single
 * time in seconds must look in all of them.
 */
#include "subtitles/subtitle_times.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// The three formats round the same milliseconds; ASS then rounds those to
// centiseconds, ties to even, carrying into the seconds.
TEST(SubtitleTimes, EveryFormatStartsFromTheSameMilliseconds) {
    struct Case {
        double seconds;
        const char* srt;
        const char* vtt;
        const char* ass;
    };
    // 1.0625, 1.1875, 1.125 and 1.375 are exact in binary, so they are true ties: 1062.5 ms goes
    // down to 1062 and 1187.5 up to 1188, while for ASS 112.5 cs goes down to 112 and 137.5 up to
    // 138.
    const Case cases[] = {
        {0.0, "00:00:00,000", "00:00:00.000", "0:00:00.00"},
        {3725.5, "01:02:05,500", "01:02:05.500", "1:02:05.50"},
        {1.0625, "00:00:01,062", "00:00:01.062", "0:00:01.06"},
        {1.1875, "00:00:01,188", "00:00:01.188", "0:00:01.19"},
        {1.125, "00:00:01,125", "00:00:01.125", "0:00:01.12"},
        {1.375, "00:00:01,375", "00:00:01.375", "0:00:01.38"},
        {0.995, "00:00:00,995", "00:00:00.995", "0:00:01.00"},
        {59.9996, "00:01:00,000", "00:01:00.000", "0:01:00.00"},
        {3599.9999, "01:00:00,000", "01:00:00.000", "1:00:00.00"},
        {36000.004, "10:00:00,004", "10:00:00.004", "10:00:00.00"},
        {360000.0, "100:00:00,000", "100:00:00.000", "100:00:00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(srt_timefmt(c.seconds), c.srt);
        EXPECT_EQ(vtt_timefmt(c.seconds), c.vtt);
        EXPECT_EQ(ass_timefmt(c.seconds), c.ass);
    }
}

} // namespace
} // namespace qiravox
