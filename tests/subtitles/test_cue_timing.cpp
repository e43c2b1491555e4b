// Timing the pieces of a split cue: by the service's word timestamps when
// they spell the item, otherwise by weighted shares that tile the item's
// span; and the cue list the subtitle writers get.
#include "align/weighted_allocation.h"
#include "common/text_util.h"
#include "subtitles/char_units.h"
#include "subtitles/cue_text.h"
#include "subtitles/cue_timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace qiravox {
namespace {

using ::testing::ElementsAre;

// Times are compared within a nanosecond, since weighted shares are sums and quotients of doubles;
// the text has to match exactly.
MATCHER_P3(Cue, start, end, text, "") {
    return std::abs(arg.start - start) < 1e-9 && std::abs(arg.end - end) < 1e-9 && arg.text == text;
}

TEST(SplitTimedItem, WithoutWordsPiecesShareTheSpanByWeight) {
    const TimedText item{10.0, 14.0, "今天天气很好，我们出去玩吧。然后回家"};
    // Weights 6 × 1.08, 6 × 1.08 and 4 × 0.9: marks add little, short pieces weigh less.
    const double total = 6.48 + 6.48 + 3.6;
    // The total is 16.56, so the first piece gets 4 × 6.48 / 16.56, about 1.565 s, and the cuts
    // fall near 11.565 and 13.130. The last piece ends on the item's own end.
    EXPECT_THAT(
        split_timed_item(item, 8, {}),
        ElementsAre(Cue(10.0, 10.0 + 4.0 * 6.48 / total, "今天天气很好，"),
                    Cue(10.0 + 4.0 * 6.48 / total, 10.0 + 4.0 * 12.96 / total, "我们出去玩吧。"),
                    Cue(10.0 + 4.0 * 12.96 / total, 14.0, "然后回家")));
}

TEST(SplitTimedItem, WordsThatSpellTheItemGiveEachPieceItsOwnWords) {
    const TimedText item{1.0, 4.0, "今天天气很好，我们出去玩。"};
    const std::vector<WordItem> words = {
        {0.2, 0.8, "之前"}, // another item's word
        {1.0, 1.4, "今天"}, {1.4, 1.8, "天气"}, {1.8, 2.2, "很好"}, {2.8, 3.1, "我们"},
        {3.1, 3.4, "出去"}, {3.4, 3.6, "玩"},   {4.2, 4.9, "之后"},
    };
    // Each piece runs from its first word's start to its last word's end, so the pause from 2.2 to
    // 2.8 stays uncovered and the second cue ends at 3.6, not at the item's 4.0. The words outside
    // the item's span are left out before the spelling is compared.
    EXPECT_THAT(split_timed_item(item, 7, words),
                ElementsAre(Cue(1.0, 2.2, "今天天气很好，"), Cue(2.8, 3.6, "我们出去玩。")));

    // A cut inside a word shares that word's span evenly among its characters.
    const std::vector<WordItem> pairs = {
        {0.0, 1.0, "一二"}, {1.0, 2.0, "三四"}, {2.0, 3.0, "五六"}};
    // The cut falls inside 三四, which lasts from 1.0 to 2.0, so its two characters meet at 1.5.
    EXPECT_THAT(split_timed_item({0.0, 3.0, "一二三四五六"}, 3, pairs),
                ElementsAre(Cue(0.0, 1.5, "一二三"), Cue(1.5, 3.0, "四五六")));
}

TEST(SplitTimedItem, WordsThatDoNotSpellTheItemFallBackToWeights) {
    const TimedText item{0.0, 2.0, "一二三四五六"};
    struct Case {
        const char* name;
        std::vector<WordItem> words;
    };
    // With the words set aside, the two pieces of three characters weigh the same and split the
    // 2.0 s at 1.0.
    const std::vector<Case> cases = {
        {"other characters", {{0.0, 1.0, "一二三"}, {1.0, 2.0, "四五七"}}},
        {"a character missing", {{0.0, 1.0, "一二三"}, {1.0, 2.0, "四五"}}},
        {"no words inside the span", {{3.0, 4.0, "一二三四五六"}}},
        {"words out of order", {{1.0, 2.0, "四五六"}, {0.0, 1.0, "一二三"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(split_timed_item(item, 3, c.words),
                    ElementsAre(Cue(0.0, 1.0, "一二三"), Cue(1.0, 2.0, "四五六")));
    }
}

TEST(ReadableCues, BothOptionsOffChangeNothing) {
    // Includes an end before its start, outer spaces and blank texts, to show that nothing is
    // tidied while both options are off.
    const std::vector<TimedText> items = {{5.0, 4.0, "  倒序的时间  "},
                                          {1.0, 2.0, ""},
                                          {2.0, 3.0, " \u3000"},
                                          {3.0, 9.0, "一段很长很长很长很长很长很长很长的话。"}};
    EXPECT_EQ(readable_cues(items, {}, {{3.0, 9.0, "一段"}}), items);
}

TEST(ReadableCues, SplitsAndStripsEachItemInOrder) {
    const std::vector<TimedText> items = {
        {0.0, 1.0, ""},                     // skipped later by the writers, kept here
        {1.0, 2.0, "  "},                   // an empty cue stays an empty cue
        {2.0, 3.0, "。"},                   // never stripped to nothing
        {3.0, 5.0, "你好，世界。今天好。"}, // split after the marks, then stripped
        {5.0, 6.0, "短句，"},
    };
    // Four characters allow 8 halves: 你好， uses 6, and adding 世界 would make 10, so the fourth item
    // is cut after each mark into three cues. With the four other items that makes seven.
    const std::vector<TimedText> cues =
        readable_cues(items, {.max_chars = 4, .strip_punct = true}, {});
    ASSERT_EQ(cues.size(), 7u);
    EXPECT_EQ(cues[0], items[0]);
    EXPECT_EQ(cues[1], items[1]);
    EXPECT_EQ(cues[2], items[2]);
    EXPECT_EQ(cues[3].text, "你好");
    EXPECT_EQ(cues[4].text, "世界");
    EXPECT_EQ(cues[5].text, "今天好");
    // Only the outer edges are checked here; splitting must keep the item's start and end even
    // though the marks are gone.
    EXPECT_DOUBLE_EQ(cues[3].start, 3.0);
    EXPECT_DOUBLE_EQ(cues[5].end, 5.0);
    EXPECT_THAT(cues[6], Cue(5.0, 6.0, "短句"));

    const std::vector<TimedText> strip_only = readable_cues(items, {.strip_punct = true}, {});
    ASSERT_EQ(strip_only.size(), items.size());
    // Without splitting, only the mark at the very end goes and those inside the text stay.
    EXPECT_THAT(strip_only[3], Cue(3.0, 5.0, "你好，世界。今天好"));
}

std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> tokens = {
        "你",     "好",   "世",    "界", "的", "，", "。", "？", "、", " ", "hello",
        "Python", "3.14", "don't", ",",  ".",  "!",  "……", "（", "）", "“", "”"};
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    // At least one token, so the text is never empty, though it may consist of marks and spaces
    // only.
    std::uniform_int_distribution<int> length(1, 50);
    std::string out;
    for (int n = length(rng); n > 0; --n)
        out += tokens[pick(rng)];
    return out;
}

TEST(SplitTimedItem, PiecesTileTheSpanAndRebuildTheText) {
    std::mt19937 rng(1616);
    std::uniform_real_distribution<double> when(0.0, 3600.0);
    // A length of zero or close to it is allowed, which is why a piece's start may equal its end
    // below.
    std::uniform_real_distribution<double> length(0.0, 45.0);
    std::uniform_int_distribution<int> max_chars(1, 42);
    for (int round = 0; round < 1000; ++round) {
        const double start = when(rng);
        const TimedText item{start, start + length(rng), random_text(rng)};
        const int n = max_chars(rng);
        SCOPED_TRACE(testing::Message() << "N=" << n << " " << item.text);
        const std::vector<TimedText> pieces = split_timed_item(item, n, {});
        ASSERT_FALSE(pieces.empty());
        // Exact equality: the outer edges must be the item's own times, not sums of shares that
        // may be off by rounding.
        EXPECT_EQ(pieces.front().start, item.start);
        EXPECT_EQ(pieces.back().end, item.end);
        std::string joined;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            joined += pieces[k].text;
            EXPECT_LE(pieces[k].start, pieces[k].end);
            if (k > 0) {
                EXPECT_EQ(pieces[k].start, pieces[k - 1].end) << "gap or overlap";
            }
        }
        EXPECT_EQ(joined, item.text);
    }
}

TEST(SplitTimedItem, MatchingWordsTimeEveryPieceByItsCharacters) {
    std::mt19937 rng(6161);
    std::uniform_real_distribution<double> pause(0.0, 0.6);
    std::uniform_int_distribution<int> max_chars(1, 20);
    for (int round = 0; round < 500; ++round) {
        const std::string text = random_text(rng);
        const std::u32string spelled = _normalize_align_text(std::string_view(text));
        // A text of marks only gives no words, and front() and back() on the empty list below
        // would be undefined.
        if (spelled.empty())
            continue;
        // One word per character, with pauses between them.
        std::vector<WordItem> words;
        double t = 100.0;
        for (char32_t c : spelled) {
            // The pause comes before each word, so neighbouring words usually do not touch and a
            // time taken from the wrong word shows up.
            t += pause(rng);
            words.push_back({t, t + 0.2, utf8_encode(std::u32string(1, c))});
            t += 0.2;
        }
        // The span runs from the first word's start to the last word's end, so every word lies
        // inside it and the words spell the text.
        const TimedText item{words.front().start, words.back().end, text};
        const int n = max_chars(rng);
        SCOPED_TRACE(testing::Message() << "N=" << n << " " << text);
        const std::vector<TimedText> pieces = split_timed_item(item, n, words);
        // One piece without any spelled character is enough to send the whole item to the weights,
        // as that piece has no word to take its times from.
        const bool all_spelled = std::all_of(pieces.begin(), pieces.end(), [](const TimedText& p) {
            return !_normalize_align_text(std::string_view(p.text)).empty();
        });
        std::size_t first_char = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (!all_spelled) { // a piece of marks only: the item is timed by weights instead
                EXPECT_EQ(pieces[k].start, k == 0 ? item.start : pieces[k - 1].end);
                continue;
            }
            // Counts the words used by this piece: 你好， has two spelled characters, so it takes
            // words 0 and 1 and the next piece begins at word 2. The count is at least 1 here, so
            // subtracting 1 below cannot wrap around.
            const std::size_t count =
                _normalize_align_text(std::string_view(pieces[k].text)).size();
            EXPECT_EQ(pieces[k].start, words[first_char].start);
            EXPECT_EQ(pieces[k].end, words[first_char + count - 1].end);
            first_char += count;
        }
    }
}

} // namespace
} // namespace qiravox
