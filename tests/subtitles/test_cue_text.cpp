// Cutting long cue texts into readable pieces, and dropping the punctuation
// at a cue's end: a table of the typical texts, then properties over random
// texts mixing CJK, Latin words, numbers, spaces and punctuation.
#include "common/text_util.h"
#include "subtitles/cue_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <regex>

namespace qiravox {
namespace {

using ::testing::ElementsAreArray;

TEST(CueWidth, CountsWideCharactersTwiceAndEverythingElseOnce) {
    EXPECT_EQ(cue_width_halves(U""), 0u);
    // Widths are in halves of a wide character, so six wide characters, marks included, give 12.
    EXPECT_EQ(cue_width_halves(U"你好，世界。"), 12u);
    EXPECT_EQ(cue_width_halves(U"ab 1"), 4u);
    // Seven wide characters give 14: two kana, two Hangul syllables, two full-width letters and
    // the ideographic space.
    EXPECT_EQ(cue_width_halves(U"カナ한글ＡＢ\u3000"), 14u);
    // Curly quotes count as narrow, so this is 1 + 2 + 1.
    EXPECT_EQ(cue_width_halves(U"“好”"), 4u);
}

TEST(SplitCueText, CutsAtTheBestBreakThatFits) {
    struct Case {
        const char* name;
        int max_chars;
        std::string text;
        std::vector<std::string> pieces;
    };
    // A limit of N allows 2N halves, not counting outer spaces. With N = 8, 我们用Python写代 is 6 + 6 +
    // 4 = 16 and just fits. With N = 4, 价格是 takes 6 of 8 halves and 3.14 would make 10, so the cut
    // falls before the number. Break quality goes before length: "Hello, " is cut at its comma
    // although "Hello, world and" would fit in 20 halves. A limit of 0 turns splitting off.
    const std::vector<Case> cases = {
        {"CJK: after the clause mark, then after the sentence mark",
         8,
         "今天天气很好，我们出去玩吧。然后回家",
         {"今天天气很好，", "我们出去玩吧。", "然后回家"}},
        {"a sentence mark wins over a later clause mark",
         8,
         "对。我们今天，去玩",
         {"对。", "我们今天，去玩"}},
        {"a clause mark wins over a later space",
         8,
         "好的、thank you very",
         {"好的、", "thank you very"}},
        {"Latin: at the last space that fits, spaces stay with the earlier piece",
         10,
         "the quick brown fox jumps over the lazy dog",
         {"the quick brown fox ", "jumps over the lazy ", "dog"}},
        {"Latin after a comma: the space after it is a clause break",
         10,
         "Hello, world and more",
         {"Hello, ", "world and more"}},
        {"mixed: hard cuts beside Latin words, never inside them",
         8,
         "我们用Python写代码，然后部署到server上",
         {"我们用Python写代", "码，", "然后部署到server", "上"}},
        {"no punctuation at all: hard cut at N",
         4,
         "一二三四五六七八九十",
         {"一二三四", "五六七八", "九十"}},
        {"numbers stay whole",
         4,
         "价格是3.14元和1,000元以及12:30",
         {"价格是", "3.14元和", "1,000元", "以及", "12:30"}},
        {"a single word longer than N keeps its piece",
         5,
         "supercalifragilistic is long",
         {"supercalifragilistic ", "is long"}},
        {"N smaller than any word: one word a piece",
         2,
         "alpha beta gamma",
         {"alpha ", "beta ", "gamma"}},
        {"joined words stay whole", 3, "don't well-known a/b", {"don't ", "well-known ", "a/b"}},
        {"closing quotes stay with their sentence",
         9,
         "他说：“今天很好。”然后走了",
         {"他说：“今天很好。”", "然后走了"}},
        {"ASCII quotes open after a space and close elsewhere",
         5,
         "he said \"hi there\" ok",
         {"he said ", "\"hi there\" ", "ok"}},
        {"no piece ends on an opening bracket", 4, "一二三（四五", {"一二三", "（四五"}},
        {"a text that fits stays whole", 6, "你好，世界。", {"你好，世界。"}},
        {"outer spaces do not count", 2, "  你好  ", {"  你好  "}},
        {"empty", 5, "", {""}},
        {"white space only", 1, " \t\u3000 ", {" \t\u3000 "}},
        {"off", 0, "一二三四五六七八九十", {"一二三四五六七八九十"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(split_cue_text(c.text, c.max_chars), ElementsAreArray(c.pieces));
    }
}

TEST(StripCueEndPunct, DropsTrailingPauseMarksOnly) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    // A whole run of pause marks and spaces goes, but question marks, exclamation marks and
    // ellipses stay, so "wait..." keeps its dots while "Hello." loses one. A text of pause marks
    // only is merely trimmed, so a cue never becomes empty through stripping.
    const std::vector<Case> cases = {
        {"你好。", "你好"},
        {"你好，", "你好"},
        {"一、二、", "一、二"},
        {"好 ，。", "好"},
        {"如下：", "如下"},
        {"Hello.", "Hello"},
        {"a; b;", "a; b"},
        {"  说完了；  ", "说完了"},
        {"真的？", "真的？"},
        {"好！", "好！"},
        {"等等……", "等等……"},
        {"wait...", "wait..."},
        {"他说：“好。”", "他说：“好。”"},
        {"。", "。"},
        {" ，。 ", "，。"},
        {"", ""},
        {"没有标点", "没有标点"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strip_cue_end_punct(c.text), c.stripped);
    }
}

// Random cue texts built from tokens of every kind the splitter treats apart.
std::string random_text(std::mt19937& rng) {
    // The plain space is listed twice and so comes up twice as often as any other token, which
    // gives more places to break.
    static const std::vector<std::string> tokens = {
        "你", "好",     "世",   "界",    "的",    "是",         "，",
        "。", "？",     "！",   "、",    "；",    "：",         "“",
        "”",  "（",     "）",   " ",     " ",     "\u3000",     "hello",
        "a",  "Python", "3.14", "1,000", "don't", "well-known", ",",
        ".",  "!",      "?",    ";",     ":",     "……",         "supercalifragilistic"};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    // A length of 0 is possible and yields the empty text, which the properties must hold for as
    // well.
    std::uniform_int_distribution<int> length(0, 60);
    std::string out;
    for (int n = length(rng); n > 0; --n)
        out += tokens[pick(rng)];
    return out;
}

// A word of letters and digits, possibly joined by ' - . , : that stand
// between two of them, with marks (no letters or digits) around it.
bool is_one_word(const std::string& piece) {
    // An inner space fails the match, so two words in one piece are not accepted, while "1,000"
    // passes as digits joined by a comma. At least one ASCII letter or digit is required, so a run
    // of CJK alone never counts as a word.
    static const std::regex word(
        R"([^A-Za-z0-9]*[A-Za-z0-9]+(['.,:\-][A-Za-z0-9]+)*[^A-Za-z0-9]*)");
    // The regex works on single bytes, so each character beyond ASCII is reduced to one '#', which
    // the pattern accepts only around the word.
    std::string ascii_only;
    for (char32_t c : trim(std::u32string_view(utf8_decode(piece))))
        ascii_only += c < 0x80 ? static_cast<char>(c) : '#';
    return std::regex_match(ascii_only, word);
}

TEST(SplitCueText, PiecesRebuildTheTextAndFitUnlessOneWord) {
    // A fixed seed repeats the same texts on each run with the same standard library, so a failing
    // round can be reproduced.
    std::mt19937 rng(16);
    std::uniform_int_distribution<int> max_chars(1, 30);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = random_text(rng);
        const int n = max_chars(rng);
        SCOPED_TRACE(testing::Message() << "N=" << n << " text=" << text);
        const std::vector<std::string> pieces = split_cue_text(text, n);
        ASSERT_FALSE(pieces.empty());
        std::string joined;
        for (const std::string& p : pieces) {
            joined += p;
            // Measured after trimming, as the splitter leaves spaces at the end of a piece and
            // does not count them towards the limit.
            const std::size_t width = cue_width_halves(trim(std::u32string_view(utf8_decode(p))));
            if (width > 2u * n) {
                EXPECT_TRUE(is_one_word(p)) << "too wide: " << p;
            }
            // A text that is blank as a whole comes back as one blank piece, so the rule applies
            // only once something was cut.
            if (pieces.size() > 1) {
                EXPECT_FALSE(trim(std::string_view(p)).empty()) << "blank piece";
            }
        }
        // Splitting must not lose, add or reorder anything, spaces included.
        EXPECT_EQ(joined, text);
    }
}

TEST(StripCueEndPunct, RemovesOnlyASuffixOfPauseMarksAndSpaces) {
    std::mt19937 rng(61);
    for (int round = 0; round < 2000; ++round) {
        // Stripping also trims the front, so an untrimmed text with leading spaces could fail the
        // prefix check below for no good reason.
        const std::string text = trim(std::string_view(random_text(rng)));
        SCOPED_TRACE(text);
        const std::string stripped = strip_cue_end_punct(text);
        // Fatal, because the next step takes the removed part as whatever follows this prefix;
        // substr throws if the result is longer than the text.
        ASSERT_EQ(text.compare(0, stripped.size(), stripped), 0) << "not a prefix";
        // Decoded first so that marks of several bytes are tested as whole characters.
        const std::u32string removed = utf8_decode(std::string_view(text).substr(stripped.size()));
        for (char32_t c : removed)
            EXPECT_TRUE(is_space(c) || std::u32string_view(U"。，、；：．,;:.").find(c) !=
                                           std::u32string_view::npos);
        // When anything was removed, something must be left: "。" alone is returned whole.
        if (!removed.empty()) {
            EXPECT_FALSE(stripped.empty());
        }
    }
}

} // namespace
} // namespace qiravox
