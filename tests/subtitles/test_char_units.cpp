/*
 * Checks the two steps that turn timed words into timed characters. Normalizing removes white
 * space and a fixed list of punctuation; expanding then divides each word's span evenly among the
 * characters that are left.
 */
#include "common/text_util.h"
#include "subtitles/char_units.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

std::string normalized(const std::string& text) {
    return utf8_encode(_normalize_align_text(std::string_view(text)));
}

TEST(NormalizeAlignText, RemovesWhiteSpaceAndListedPunctuationOnly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Marks outside the list stay, such as the corner brackets and the slash, and full-width
    // letters are not folded to ASCII. The control characters U+001F and U+0085 count as white
    // space.
    const Case cases[] = {
        {"“你好，世界！” (Hello) — ok…\u3000", "你好世界Hellook"},
        {"《书》【注】[1]", "书注1"},
        {"～·「」", "～·「」"},
        {"", ""},
        {" \t\u3000\u00A0\u2028 ", ""},
        {"a!\"'(),-.:;<>?[]b", "ab"},
        {"、。《》【】！（），：；？—‘’“”…", ""},
        {"ＡＢ abc", "ＡＢabc"},
        {"x\u001Fy\u0085z\u200Aw", "xyzw"},
        {"{}/_@#", "{}/_@#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalized(c.text), c.expected);
    }
}

TEST(ExpandWordItems, SpreadsWordsOverCharactersAndDropsUnusableWords) {
    // The comma takes no time, so 你 and 好 get 0.25 s each of the 0.5 s. The zero-length word and
    // the one that is only a full stop yield nothing, so the word following 你好 is 世界 at 1.0; the
    // last word uses its own end, 1.5, instead.
    const std::vector<WordItem> words = {
        {0.0, 0.5, "你好，"}, {0.5, 0.5, "嗯"}, {0.6, 0.9, "。"}, {1.0, 1.5, "“世界”"}};
    const std::vector<CharUnit> expected = {
        {0.0, 0.25, U'你', 0.5, 1.0},
        {0.25, 0.5, U'好', 0.5, 1.0},
        {1.0, 1.25, U'世', 1.5, 1.5},
        {1.25, 1.5, U'界', 1.5, 1.5},
    };
    EXPECT_EQ(_expand_word_items_to_char_units(words), expected);
}

TEST(ExpandWordItems, CharactersOfAWordMeetExactly) {
    const std::vector<CharUnit> units =
        _expand_word_items_to_char_units({{0.1, 0.8, "一二三四五六七"}, {0.3, 0.2, "跳"}});
    ASSERT_EQ(units.size(), 7u);
    EXPECT_EQ(units.front().start, 0.1);
    EXPECT_EQ(units.back().end, 0.8);
    for (std::size_t i = 1; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact equality is meant: neighbours must share one computed boundary, since rounding
        // each side separately could leave a tiny gap or overlap.
        EXPECT_EQ(units[i].start, units[i - 1].end);
        EXPECT_EQ(units[i].next_word_start, 0.8);
    }
}

} // namespace
} // namespace qiravox
