/*
 * Checks find_matching_blocks against worked examples and against two slower ways to get the same
 * answer. Both take the longest common run of a box, settle ties by the smaller position in a and
 * then in b, and go on with the boxes before and after that run. reference_blocks tries all pairs
 * and serves the short texts, while table_blocks serves the long and the contrived ones. The block
 * lists have to be equal in content and order, so the choice among equal runs is tested too.
 */
#include "align/matching/sequence_matcher.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace qiravox {
namespace {

// The longest-match recursion written as plainly as possible: every (i, j)
// pair of the box is tried, longer runs win, then smaller i, then smaller j.
void reference_blocks(std::u32string_view a, std::u32string_view b, std::size_t alo,
                      std::size_t ahi, std::size_t blo, std::size_t bhi,
                      std::vector<MatchBlock>& out) {
    // Size 0 means no match yet, and a run of one character already beats it.
    MatchBlock best{alo, blo, 0};
    for (std::size_t i = alo; i < ahi; ++i) {
        for (std::size_t j = blo; j < bhi; ++j) {
            std::size_t k = 0;
            // The run stops at the edges of the box, so it can't reach into text that belongs to a
            // block already chosen.
            while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k])
                ++k;
            // The strict comparison keeps the first of equal runs, and the loop order makes that
            // the smallest i, then the smallest j. For "ba" and "ab", b is found at (0, 1) and the
            // equally long a at (1, 0) doesn't replace it.
            if (k > best.size)
                best = {i, j, k};
        }
    }
    if (best.size == 0)
        return;
    // Left part, block, right part: this order gives the list ascending in both texts. For
    // "abcdefgh" and "abcQQQQefgh" the longest run is {4, 7, 4}, but its left box puts {0, 0, 3}
    // ahead of it.
    if (alo < best.a && blo < best.b)
        reference_blocks(a, b, alo, best.a, blo, best.b, out);
    out.push_back(best);
    if (best.a + best.size < ahi && best.b + best.size < bhi)
        reference_blocks(a, b, best.a + best.size, ahi, best.b + best.size, bhi, out);
}

std::vector<MatchBlock> reference_blocks(std::u32string_view a, std::u32string_view b) {
    std::vector<MatchBlock> out;
    reference_blocks(a, b, 0, a.size(), 0, b.size(), out);
    return out;
}

// The same recursion for longer texts: each box's longest run from a table
// of the run lengths ending at every (i, j), row by row, in time the area of
// the box.
std::vector<MatchBlock> table_blocks(std::u32string_view a, std::u32string_view b) {
    std::vector<MatchBlock> out;
    // A stack of its own in place of recursion, so a long chain of small blocks can't exhaust the
    // call stack. Boxes are then handled out of text order, hence the sort at the end.
    std::vector<MatchBox> boxes{{0, a.size(), 0, b.size()}};
    std::vector<std::size_t> prev(b.size() + 1);
    std::vector<std::size_t> cur(b.size() + 1);
    while (!boxes.empty()) {
        const MatchBox box = boxes.back();
        boxes.pop_back();
        MatchBlock best{box.alo, box.blo, 0};
        // Lengths left from another box would otherwise be carried on as if the run had begun
        // outside this one.
        std::fill(prev.begin(), prev.end(), 0);
        for (std::size_t i = box.alo; i < box.ahi; ++i) {
            for (std::size_t j = box.blo; j < box.bhi; ++j) {
                // Column j + 1 holds the run ending at b[j].
                cur[j + 1] = a[i] == b[j] ? prev[j] + 1 : 0;
                // Equal runs end in the order they start, so the strict comparison settles ties as
                // reference_blocks does. The start is the end plus one less the length: a run of 4
                // ending at i = 7, j = 10 gives {4, 7, 4}.
                if (cur[j + 1] > best.size)
                    best = {i + 1 - cur[j + 1], j + 1 - cur[j + 1], cur[j + 1]};
            }
            std::swap(prev, cur);
            // The inner loop doesn't write this column, so after the swap it may hold a length
            // from an earlier box, which the first column would extend.
            prev[box.blo] = 0;
        }
        if (best.size == 0)
            continue;
        out.push_back(best);
        if (box.alo < best.a && box.blo < best.b)
            boxes.push_back({box.alo, best.a, box.blo, best.b});
        if (best.a + best.size < box.ahi && best.b + best.size < box.bhi)
            boxes.push_back({best.a + best.size, box.ahi, best.b + best.size, box.bhi});
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.a < y.a; });
    return out;
}

TEST(MatchingBlocks, WorkedExamples) {
    struct Case {
        std::u32string a;
        std::u32string b;
        std::vector<MatchBlock> blocks;
    };
    // In the 好好学习 case the first 好 of a and the last 好 of b stay unmatched: they lie on opposite
    // sides of the block, and no box holds both.
    const Case cases[] = {
        {U"abcdefgh", U"abcQQQQefgh", {{0, 0, 3}, {4, 7, 4}}},
        {U"abab", U"ab", {{0, 0, 2}}},
        {U"好好学习", U"好学习好", {{1, 0, 3}}},
        {U"xxabc", U"abc", {{2, 0, 3}}},
        {U"abc", U"xyz", {}},
        {U"", U"abc", {}},
        {U"abc", U"", {}},
        // Equal lengths: the run earliest in a wins, then earliest in b.
        {U"ba", U"ab", {{0, 1, 1}}},
        {U"aa", U"aaa", {{0, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
        EXPECT_EQ(find_matching_blocks(c.a, c.b), c.blocks);
    }
}

std::u32string random_text(std::mt19937& rng, std::size_t max_len, int alphabet) {
    std::u32string s(std::uniform_int_distribution<std::size_t>(0, max_len)(rng), U'a');
    for (char32_t& c : s)
        c = U'a' + static_cast<char32_t>(std::uniform_int_distribution<>(0, alphabet - 1)(rng));
    return s;
}

TEST(MatchingBlocks, AgreesWithPlainRecursion) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        // Two to five letters. Every hundredth seed allows texts of up to 250 characters, kept
        // rare because the plain recursion is slow on them.
        const int alphabet = 2 + static_cast<int>(seed % 4);
        const std::size_t max_len = seed % 100 == 0 ? 250 : 24;
        const std::u32string a = random_text(rng, max_len, alphabet);
        const std::u32string b = random_text(rng, max_len, alphabet);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_EQ(find_matching_blocks(a, b), reference_blocks(a, b));
    }
}

// A copy of `text` with a few characters changed, dropped or inserted.
std::u32string edited(std::mt19937& rng, std::u32string text, int alphabet) {
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
    // Stops once the text is empty, as there would be no valid position left to draw.
    for (int edits = pick(0, 8); edits > 0 && !text.empty(); --edits) {
        const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(text.size()) - 1));
        // The upper bound is inclusive, so an edit can bring in one letter that random_text
        // doesn't use for this alphabet.
        const char32_t c = U'a' + static_cast<char32_t>(pick(0, alphabet));
        switch (pick(0, 2)) {
        case 0:
            text[at] = c;
            break;
        case 1:
            text.erase(at, 1);
            break;
        default:
            text.insert(at, 1, c);
        }
    }
    return text;
}

TEST(MatchingBlocks, AgreesWithPlainRecursionOnRelatedTextsOfTinyAlphabets) {
    // One to three letters and texts that mostly agree: long runs, runs of
    // one character, and ties between equal runs everywhere.
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        std::mt19937 rng(seed);
        const int alphabet = 1 + static_cast<int>(seed % 3);
        const std::u32string a = random_text(rng, 40, alphabet);
        std::u32string b = edited(rng, a, alphabet);
        if (seed % 5 == 0)
            b += b; // one text about twice the other
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_EQ(find_matching_blocks(a, b), reference_blocks(a, b));
        // Swapping the texts need not mirror the blocks, since ties favour the first text: "ba"
        // with "ab" and "ab" with "ba" both give {0, 1, 1}.
        ASSERT_EQ(find_matching_blocks(b, a), reference_blocks(b, a));
    }
}

TEST(MatchingBlocks, AgreesWithPlainRecursionOnAdversarialShapes) {
    std::mt19937 rng(11);
    std::u32string speech(300, U'a');
    for (char32_t& c : speech)
        c = U'一' + static_cast<char32_t>(std::uniform_int_distribution<>(0, 40)(rng));
    std::u32string with_filler;
    std::u32string with_separator;
    // The added character isn't among those of speech, so no common run is longer than one and the
    // recursion takes 300 steps, one character at a time.
    for (const char32_t c : speech) {
        with_filler += {c, U'嗯'};
        with_separator += {c, U'/'};
    }
    const std::u32string other = random_text(rng, 300, 3);
    struct Case {
        const char* name;
        std::u32string a;
        std::u32string b;
    };
    const Case cases[] = {
        {"filler after every recognised character", speech, with_filler},
        {"separator between the transcript's characters", with_separator, speech},
        {"one repeated character", std::u32string(300, U'哈'), std::u32string(280, U'哈')},
        {"one repeated character against two", std::u32string(200, U'a'), other},
        {"unrelated texts", speech, other},
        {"transcript ten times longer", speech, speech.substr(140, 30)},
        {"transcript ten times shorter", speech.substr(140, 30), speech},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_matching_blocks(c.a, c.b), table_blocks(c.a, c.b));
    }
}

TEST(MatchingBlocks, LongRepetitiveTextsAgreeWithPlainRecursion) {
    // Thousands of repeats of a few characters, with edits: the blocks are
    // those of the plain recursion, and they really match.
    std::mt19937 rng(7);
    std::u32string a(4000, U'x');
    for (char32_t& c : a)
        c = U"的一是了"[std::uniform_int_distribution<>(0, 3)(rng)];
    std::u32string b = a;
    for (int k = 0; k < 200; ++k)
        b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)] = U'改';
    // Dropping 37 characters and then inserting 5 shifts the later text, so matches can't all lie
    // on one diagonal.
    b.erase(1000, 37);
    b.insert(2500, U"插入的文字");
    const std::vector<MatchBlock> blocks = find_matching_blocks(a, b);
    EXPECT_EQ(blocks, table_blocks(a, b));
    std::size_t matched = 0;
    for (const MatchBlock& m : blocks) {
        // Compares the texts themselves, a check that doesn't depend on table_blocks.
        ASSERT_EQ(a.substr(m.a, m.size), b.substr(m.b, m.size));
        matched += m.size;
    }
    // At most 200 characters were changed and 37 dropped, so 3763 of 4000 could match in place.
    // The bound of 3600 leaves room for those that taking the longest run first passes over.
    EXPECT_GT(matched, a.size() * 9 / 10);
}

} // namespace
} // namespace qiravox
