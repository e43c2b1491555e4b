/*
 * Checks anchor alignment by cases worked out by hand, in two stages. The map tests turn a string
 * into units with units_of and compare the whole index list, which runs on across the lines. The
 * entry tests give words, lines and a duration and compare the resulting times and texts through
 * expect_entries. Both stages also cover input that has to be turned down, where the result is
 * absent.
 */
#include "align/anchor_alignment.h"
#include "common/text_util.h"
#include "entry_expectations.h"
#include "subtitles/char_units.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// One word per character of `text`, each 0.25 s long, back to back.
std::vector<CharUnit> units_of(const std::u32string& text) {
    // Quarter seconds are exact in binary, so a word's end equals the next one's start and no tiny
    // gap appears.
    std::vector<WordItem> words;
    for (std::size_t i = 0; i < text.size(); ++i)
        words.push_back({0.25 * static_cast<double>(i), 0.25 * static_cast<double>(i + 1),
                         utf8_encode(text.substr(i, 1))});
    return _expand_word_items_to_char_units(words);
}

TEST(TargetToAsrMap, MatchesInterpolatesAndRejects) {
    using Map = std::vector<std::ptrdiff_t>;
    struct Case {
        std::vector<std::u32string> lines;
        std::u32string asr;
        std::optional<Map> map;
    };
    // In the first case d lies between matches 2 and 7: 2 + 5 * 1/2 = 4.5, a tie that goes to the
    // even 4. Characters before the first match take unit 0 here, and those after the last stay on
    // the final unit once none is left. "abcxy" shares 3 characters with "abcdefg": 2 * 3 / (5 +
    // 7) = 0.5, below 0.55, so there is no map.
    const Case cases[] = {
        {{U"abcd", U"efgh"}, U"abcQQQQefgh", Map{0, 1, 2, 4, 7, 8, 9, 10}},
        {{U"xxabc"}, U"abc", Map{0, 0, 0, 1, 2}},
        {{U"abcxx"}, U"abc", Map{0, 1, 2, 2, 2}},
        {{U"abcxy"}, U"abcdefg", std::nullopt},
        {{U"abab"}, U"ab", Map{0, 1, 1, 1}},
        {{U"好好学习"}, U"好学习好", Map{0, 0, 1, 2}},
        // Similarity exactly 0.55 (11 matched of 20 + 20) is accepted.
        {{U"abcdefghijkLMNOPQRSTU"}, U"abcdefghijkvwxyz12345", std::nullopt},
        {{U"abcdefghijkLMNOPQRST"},
         U"abcdefghijkvwxyz1234",
         Map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {{U"", U""}, U"abc", std::nullopt},
        {{U"abc"}, U"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8_encode(c.lines.empty() ? U"" : c.lines[0]));
        EXPECT_EQ(_build_target_to_asr_map(c.lines, units_of(c.asr)), c.map);
    }
}

TEST(TargetToAsrMap, InterpolationRoundsTiesToEvenAndStaysBetweenNeighbours) {
    // a...b with three unmatched target characters between matches 0 and 7:
    // 7 * 1/4 = 1.75 -> 2, 7 * 2/4 = 3.5 -> 4, 7 * 3/4 = 5.25 -> 5.
    const auto map = _build_target_to_asr_map({U"aXYZbcdefgh"}, units_of(U"aQQQQQQbcdefgh"));
    // 8 characters match out of 11 + 14, and 16 / 25 = 0.64 is enough for a map.
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, (std::vector<std::ptrdiff_t>{0, 2, 4, 5, 7, 8, 9, 10, 11, 12, 13}));
}

// Six words of 0.25 s with one pause, from 1.0 to 1.5 between 气 and 很, which decides where the
// lines below end.
const std::vector<WordItem> kPauseWords = {{0.0, 0.25, "今"}, {0.25, 0.5, "天"}, {0.5, 0.75, "天"},
                                           {0.75, 1.0, "气"}, {1.5, 1.75, "很"}, {1.75, 2.0, "好"}};

TEST(AnchorAlignment, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<WordItem> words;
        std::vector<std::string> lines;
        double duration;
        std::vector<TimedText> entries;
    };
    // The pause from 0.75 to 1.5 leaves room for a line that has no spoken word of its own.
    const std::vector<WordItem> counting = {{0.0, 0.25, "一"}, {0.25, 0.5, "二"},
                                            {0.5, 0.75, "三"}, {1.5, 1.75, "四"},
                                            {1.75, 2.0, "五"}, {2.0, 2.25, "六"}};
    // An end at a pause lies 0.16 s after the word before it: 1.0 + 0.16 = 1.16 and 0.75 + 0.16 =
    // 0.91. A line that would be too short gets 0.26 s, so 好 ends at 1.75 + 0.26 = 2.01. The ——
    // line starts 0.001 s after its predecessor and lasts 0.26 s as well.
    const Case cases[] = {
        {"line end snaps back to a pause, next line gets the minimum length",
         kPauseWords,
         {"今天天气很", "好"},
         2.5,
         {{0.0, 1.16, "今天天气很"}, {1.75, 2.01, "好"}}},
        {"word gap inside a word",
         {{0.0, 0.5, "今天"}, {0.5, 1.0, "天气"}, {1.5, 2.0, "很好"}},
         {"今天天气", "很好"},
         2.5,
         {{0.0, 1.16, "今天天气"}, {1.5, 2.0, "很好"}}},
        {"punctuation-only line placed by its rank",
         counting,
         {"一二三", "——", "四五六"},
         3.0,
         {{0.0, 0.91, "一二三"}, {0.911, 1.171, "——"}, {1.5, 2.25, "四五六"}}},
        {"single line moves back to a pause inside its own radius",
         kPauseWords,
         {"今天天气很好"},
         2.5,
         {{0.0, 1.16, "今天天气很好"}}},
        {"text kept as received, times clamped to the duration",
         kPauseWords,
         {" 今天，天气 ", "很好！"},
         1.8,
         {{0.0, 1.16, " 今天，天气 "}, {1.5, 1.8, "很好！"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside expect_entries leaves only that function, so the remaining cases
        // still run.
        expect_entries(_entries_from_anchor_alignment(c.words, c.lines, c.duration), c.entries);
    }
}

TEST(AnchorAlignment, LogsOnlyOnSuccess) {
    std::vector<std::string> log;
    const AlignLogFn log_fn = [&](const std::string& line) { log.push_back(line); };
    EXPECT_TRUE(
        _entries_from_anchor_alignment(kPauseWords, {"今天天气", "很好"}, 2.5, 260, log_fn));
    EXPECT_EQ(log, std::vector<std::string>{
                       "[INFO] 已使用锚点对齐：TXT 与 ASR 字级序列吸附后生成时间轴。"});
    // Emptied so that the last check sees only what the rejected call logs.
    log.clear();
    EXPECT_FALSE(_entries_from_anchor_alignment(kPauseWords, {"甲乙丙丁"}, 2.5, 260, log_fn));
    EXPECT_TRUE(log.empty());
}

TEST(AnchorAlignment, AbsentWhenNothingToAlign) {
    struct Case {
        const char* name;
        std::vector<WordItem> words;
        std::vector<std::string> lines;
    };
    // The three unusable words differ: one has zero length, one is punctuation, one is a blank. In
    // the last case only 今 matches, 2 * 1 / (6 + 6) = 0.17, far below 0.55.
    const Case cases[] = {
        {"no lines", kPauseWords, {}},
        {"no usable word", {{0.0, 0.0, "今"}, {0.5, 1.0, "，。"}, {1.0, 2.0, " "}}, {"今天"}},
        {"every line punctuation only", kPauseWords, {"……", "！"}},
        {"texts too different", kPauseWords, {"今甲乙丙丁戊"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(_entries_from_anchor_alignment(c.words, c.lines, 5.0));
    }
}

} // namespace
} // namespace qiravox
