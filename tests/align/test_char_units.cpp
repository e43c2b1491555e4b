/*
 * Fixes the behaviour of three building blocks of the alignment: normalizing text, spreading timed
 * words over their characters, and moving a line's end to a nearby pause. The snapping tests make
 * their units with the same expansion that is tested before them, so when both fail, look at the
 * expansion first.
 */
#include "align/char_units.h"
#include "common/text_util.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// Encodes the result back to UTF-8, so the cases can be plain strings and a failure prints
// readable text.
std::string normalized(const std::string& text) {
    return utf8_encode(_normalize_align_text(std::string_view(text)));
}

TEST(NormalizeAlignText, RemovesWhiteSpaceAndListedPunctuationOnly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Punctuation outside the list stays, as in ～·「」 and {}/_@#. Letters keep their case and
    // full-width form. The white space removed includes U+001F, U+0085 and U+200A, not just
    // blanks.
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
    // The comma takes no share of the time, so 你 and 好 get 0.25 s each. 嗯 has no length and 。 no
    // usable character, so both are dropped, and the last field of 你 and 好 is 1.0, the start of
    // 世界. With no word after it, 世界 has its own end, 1.5, there.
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
    // The second word ends before it starts and is dropped.
    const std::vector<CharUnit> units =
        _expand_word_items_to_char_units({{0.1, 0.8, "一二三四五六七"}, {0.3, 0.2, "跳"}});
    ASSERT_EQ(units.size(), 7u);
    EXPECT_EQ(units.front().start, 0.1);
    EXPECT_EQ(units.back().end, 0.8);
    for (std::size_t i = 1; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // Compared exactly, not within a tolerance: a rounding gap between two characters would
        // look like a pause.
        EXPECT_EQ(units[i].start, units[i - 1].end);
        // No usable word follows, so this is the word's own end and not the 0.3 of the dropped
        // one.
        EXPECT_EQ(units[i].next_word_start, 0.8);
    }
}

// One-character words 今 天 天 气 很 好 with a 0.5 s pause after 气.
std::vector<CharUnit> pause_units() {
    return _expand_word_items_to_char_units({{0.0, 0.25, "今"},
                                             {0.25, 0.5, "天"},
                                             {0.5, 0.75, "天"},
                                             {0.75, 1.0, "气"},
                                             {1.5, 1.75, "很"},
                                             {1.75, 2.0, "好"}});
}

TEST(SnapLineEnd, PrefersNearbyPauseAndLowestIndexOnTies) {
    struct Case {
        const char* name;
        std::vector<CharUnit> units;
        std::ptrdiff_t start, target, bound, radius;
        std::ptrdiff_t expected;
    };
    const std::vector<CharUnit> even = _expand_word_items_to_char_units({{0.0, 1.0, "一二三四"}});
    // The pause follows index 3. Target 4 with radius 2 reaches it; target 5 with radius 1 does
    // not and stays. The bound is exclusive: with bound 3, index 3 is out of reach and target 1
    // stays. When the window is empty, the target is moved into the line: 2 rises to the start 4,
    // and 5 falls to 2, one below the bound 3.
    const Case cases[] = {
        {"pause two before the target wins", pause_units(), 0, 4, 6, 2, 3},
        {"pause outside the radius loses", pause_units(), 0, 5, 6, 1, 5},
        {"window cut at the start index", pause_units(), 4, 4, 6, 3, 4},
        {"window cut at the next line's bound", pause_units(), 0, 1, 3, 5, 1},
        {"empty window falls back to the bounded target", pause_units(), 4, 2, 6, 0, 4},
        {"empty window below the bound", pause_units(), 0, 5, 3, 0, 2},
        {"no pause keeps the target", even, 0, 2, 4, 2, 2},
        {"no units returns the target unchanged", {}, 0, 7, 3, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_snap_line_end_by_pause(c.units, c.start, c.target, c.bound, c.radius),
                  c.expected);
    }
}

TEST(SnapLineEnd, EqualScoresGoToTheLowestIndex) {
    // Units 0 and 2 lie one step either side of target 1 and both have a
    // 0.125 s pause after them, so they score the same; 1 has none.
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(
        {{0.0, 0.25, "a"}, {0.375, 0.625, "b"}, {0.625, 0.875, "c"}, {1.0, 1.25, "d"}});
    // All times are multiples of 0.125 and exact in binary, so the two pauses are equal without
    // rounding and the tie is a real one.
    EXPECT_EQ(_snap_line_end_by_pause(units, 0, 1, 4, 2), 0);
}

} // namespace
} // namespace qiravox
