/*
 * Checks find_matching_blocks in three ways: on small worked examples, against a brute-force
 * recursion on random texts, and across two methods on one long text. The recursion,
 * reference_blocks, is the oracle: it takes the longest common run of a box, then does the same to
 * the left and to the right of it. Ties matter, because a different choice among equal runs
 * changes the boxes that follow and so the whole block list.
 */
#include "align/sequence_matcher.h"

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
    // Size 0 stands for "nothing found": an empty box or one without a common character ends the
    // recursion without a block.
    MatchBlock best{alo, blo, 0};
    for (std::size_t i = alo; i < ahi; ++i) {
        for (std::size_t j = blo; j < bhi; ++j) {
            std::size_t k = 0;
            // The run stops at the edge of the box, not of the text, so a block cannot overlap one
            // already taken by an outer call.
            while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k])
                ++k;
            // The strict comparison keeps the first of equal runs. For "ba" and "ab", (0, 1) is
            // tried before (1, 0), so the block is {0, 1, 1}.
            if (k > best.size)
                best = {i, j, k};
        }
    }
    if (best.size == 0)
        return;
    // Left box, own block, right box: this order yields blocks ascending in both texts without
    // sorting.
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

TEST(MatchingBlocks, WorkedExamples) {
    struct Case {
        std::u32string a;
        std::u32string b;
        std::vector<MatchBlock> blocks;
    };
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

constexpr LongestMatchMethod kMethods[] = {LongestMatchMethod::automatic,
                                           LongestMatchMethod::row_scan,
                                           LongestMatchMethod::suffix_automaton};

// The length may be 0, so empty texts are covered too.
std::u32string random_text(std::mt19937& rng, std::size_t max_len, int alphabet) {
    std::u32string s(std::uniform_int_distribution<std::size_t>(0, max_len)(rng), U'a');
    for (char32_t& c : s)
        c = U'a' + static_cast<char32_t>(std::uniform_int_distribution<>(0, alphabet - 1)(rng));
    return s;
}

TEST(MatchingBlocks, EveryMethodAgreesWithPlainRecursion) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        // Two to five letters make equal runs frequent. Seeds divisible by 100 are also divisible
        // by 4, so the texts of up to 250 characters use just two letters.
        const int alphabet = 2 + static_cast<int>(seed % 4);
        const std::size_t max_len = seed % 100 == 0 ? 250 : 24;
        const std::u32string a = random_text(rng, max_len, alphabet);
        const std::u32string b = random_text(rng, max_len, alphabet);
        const std::vector<MatchBlock> expected = reference_blocks(a, b);
        for (const LongestMatchMethod method : kMethods) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " method " << int(method));
            ASSERT_EQ(find_matching_blocks(a, b, method), expected);
        }
    }
}

TEST(MatchingBlocks, LongRepetitiveTextsAgreeAcrossMethods) {
    // Thousands of repeats of a few characters, with edits: both ways of
    // finding the longest run give the same blocks, which really match.
    std::mt19937 rng(7);
    std::u32string a(4000, U'x');
    for (char32_t& c : a)
        c = U"的一是了"[std::uniform_int_distribution<>(0, 3)(rng)];
    std::u32string b = a;
    for (int k = 0; k < 200; ++k)
        b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)] = U'改';
    b.erase(1000, 37);
    b.insert(2500, U"插入的文字");
    const std::vector<MatchBlock> blocks =
        find_matching_blocks(a, b, LongestMatchMethod::suffix_automaton);
    EXPECT_EQ(find_matching_blocks(a, b, LongestMatchMethod::row_scan), blocks);
    std::size_t matched = 0;
    for (const MatchBlock& m : blocks) {
        // Agreement alone would also hold if both methods were wrong in the same way, so the
        // blocks are compared with the texts.
        ASSERT_EQ(a.substr(m.a, m.size), b.substr(m.b, m.size));
        matched += m.size;
    }
    // At most 200 replaced and 37 erased characters leave at least 3763 of 4000 alignable; the
    // bound is 3600.
    EXPECT_GT(matched, a.size() * 9 / 10);
}

} // namespace
} // namespace qiravox
