// The content of the VTT and ASS files: escaping, blank cues, line breaks
// and times past an hour.
#include "subtitles/ass.h"
#include "subtitles/vtt.h"
#include "support/cue_samples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::kMixedItems;
using ::testing::HasSubstr;

// Six sample cues give four, numbered without gaps once the empty one and the one holding only
// spaces and U+3000 are skipped. Text is trimmed, and CR LF LF shrinks to one line break because a
// blank line would end a VTT cue.
TEST(SubtitleFormats, VttEscapesMarkupAndDropsBlankCues) {
    EXPECT_EQ(render_vtt(kMixedItems),
              "WEBVTT\n\n"
              "1\n00:00:00.000 --> 00:00:01.500\n你好，世界\n\n"
              "2\n00:00:03.000 --> 00:00:04.250\na &amp; &lt;b&gt; --&gt; c\n\n"
              "3\n00:00:04.250 --> 00:00:05.000\n{花括号}\n下一行\n\n"
              "4\n01:02:05.125 --> 01:02:06.000\n跨小时\n\n");
    EXPECT_EQ(render_vtt({}), "WEBVTT\n\n");
}

TEST(SubtitleFormats, AssEscapesBracesAndLineBreaks) {
    const std::string ass = render_ass(kMixedItems);
    // The last start time, 3725125 ms, is 372512.5 cs and goes to the even 372512, hence .12.
    const std::string events = "[Events]\n"
                               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, "
                               "MarginV, Effect, Text\n"
                               "Dialogue: 0,0:00:00.00,0:00:01.50,Default,,0,0,0,,你好，世界\n"
                               "Dialogue: 0,0:00:03.00,0:00:04.25,Default,,0,0,0,,a & <b> --> c\n"
                               "Dialogue: 0,0:00:04.25,0:00:05.00,Default,,0,0,0,,"
                               "\\{花括号\\}\\N下一行\n"
                               "Dialogue: 0,1:02:05.12,1:02:06.00,Default,,0,0,0,,跨小时\n";
    // Without this stop, a shorter result would make the unsigned subtraction below wrap and
    // substr throw.
    ASSERT_GE(ass.size(), events.size());
    EXPECT_EQ(ass.substr(ass.size() - events.size()), events);
    // A backward search from position 0 can match only at the very start.
    EXPECT_EQ(ass.rfind("[Script Info]\n", 0), 0u);
    EXPECT_THAT(ass, HasSubstr("\nScriptType: v4.00+\n"));
    EXPECT_THAT(ass, HasSubstr("\nPlayResX: 1920\nPlayResY: 1080\n"));
    EXPECT_THAT(ass, HasSubstr("\nStyle: Default,Noto Sans CJK SC,"));
}

} // namespace
} // namespace qiravox
