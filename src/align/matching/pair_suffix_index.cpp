/*
 * Joins two texts into one symbol sequence, builds its suffix array and keeps the ranks and a
 * range-minimum structure over the common-prefix lengths. On the way it records the longest run
 * the two texts share.
 */
#include "align/matching/pair_suffix_index.h"

#include "align/matching/suffix_array.h"

#include <algorithm>

namespace qiravox {

namespace {

// Both texts as dense symbols 1 ... k in code-point order, joined by the
// separator 0, which occurs nowhere else: no common prefix can cross it.
std::vector<std::int32_t> joined_symbols(std::u32string_view a, std::u32string_view b,
                                         std::int32_t& alphabet) {
    std::u32string letters;
    letters.reserve(a.size() + b.size());
    letters.append(a);
    letters.append(b);
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    const auto symbol = [&](char32_t c) {
        return static_cast<std::int32_t>(std::lower_bound(letters.begin(), letters.end(), c) -
                                         letters.begin()) +
               1;
    };
    // For a = "ca" and b = "b" the letters a, b, c become 1, 2, 3, giving 3 1 0 2 and an alphabet
    // of 4 with the separator.
    std::vector<std::int32_t> joined;
    joined.reserve(a.size() + 1 + b.size());
    for (const char32_t c : a)
        joined.push_back(symbol(c));
    joined.push_back(0);
    for (const char32_t c : b)
        joined.push_back(symbol(c));
    alphabet = static_cast<std::int32_t>(letters.size()) + 1;
    return joined;
}

} // namespace

PairSuffixIndex::PairSuffixIndex(std::u32string_view a, std::u32string_view b,
                                 const std::stop_token& stop)
    : m_a_size(a.size()) {
    std::int32_t alphabet = 0;
    const std::vector<std::int32_t> joined = joined_symbols(a, b, alphabet);
    SuffixArray sa = build_suffix_array(joined, alphabet, stop);
    // Neighbours from different texts hold the longest common run.
    const auto text_of = [&](std::int32_t start) {
        return static_cast<std::size_t>(start) < m_a_size ? 0 : 1;
    };
    // The common prefix of two suffixes is the minimum over the entries between them, so some
    // adjacent pair from different texts reaches the overall maximum. For "ab" and "b" the
    // suffixes "b" of both texts are neighbours with length 1.
    for (std::size_t r = 1; r < sa.order.size(); ++r) {
        if (text_of(sa.order[r - 1]) != text_of(sa.order[r]))
            m_longest = std::max(m_longest, static_cast<std::size_t>(sa.lcp[r]));
    }
    // Moved out only after the loop above has read the lengths; the suffix order itself is not
    // kept.
    m_rank = std::move(sa.rank);
    m_lcp = RangeMin(std::move(sa.lcp));
}

} // namespace qiravox
