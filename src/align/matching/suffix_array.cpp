/*
 * Sorts suffixes by their first symbol, then repeatedly doubles the length by which they are
 * ordered, using the ranks of one pass as keys for the next. Once all ranks differ the order is
 * final, and the common prefixes of neighbours are computed from it in one walk over the text.
 */
#include "align/matching/suffix_array.h"

#include "common/stop.h"

#include <algorithm>

namespace qiravox {

namespace {

// Stable counting sort of `items` by key(item) into `out`; keys < key_count.
template <typename Key>
void counting_sort(const std::vector<std::int32_t>& items, std::vector<std::int32_t>& out,
                   std::vector<std::int32_t>& counts, std::int32_t key_count, Key key) {
    // Counts are stored one place higher, so after summing, counts[k] is the first output place
    // for key k. Keys 1, 0, 1 give 0, 1, 3: the two items with key 1 go to places 1 and 2 in their
    // input order.
    counts.assign(static_cast<std::size_t>(key_count) + 1, 0);
    for (const std::int32_t item : items)
        ++counts[static_cast<std::size_t>(key(item)) + 1];
    for (std::size_t k = 1; k < counts.size(); ++k)
        counts[k] += counts[k - 1];
    for (const std::int32_t item : items)
        out[static_cast<std::size_t>(counts[static_cast<std::size_t>(key(item))]++)] = item;
}

// Kasai's algorithm: walking the suffixes in text order, the common prefix
// with the preceding suffix shrinks by at most one per step.
std::vector<std::int32_t> common_prefixes(std::span<const std::int32_t> text,
                                          const std::vector<std::int32_t>& order,
                                          const std::vector<std::int32_t>& rank) {
    const auto n = static_cast<std::int32_t>(text.size());
    std::vector<std::int32_t> lcp(text.size(), 0);
    std::int32_t h = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t r = rank[static_cast<std::size_t>(i)];
        // The smallest suffix has no predecessor to compare with.
        if (r == 0) {
            h = 0;
            continue;
        }
        const std::int32_t j = order[static_cast<std::size_t>(r) - 1];
        while (i + h < n && j + h < n &&
               text[static_cast<std::size_t>(i + h)] == text[static_cast<std::size_t>(j + h)])
            ++h;
        lcp[static_cast<std::size_t>(r)] = h;
        // Dropping the first symbol of both suffixes leaves h - 1 shared ones, so the next
        // comparison resumes there and the total work stays linear.
        if (h > 0)
            --h;
    }
    return lcp;
}

} // namespace

SuffixArray build_suffix_array(std::span<const std::int32_t> text, std::int32_t alphabet,
                               const std::stop_token& stop) {
    const std::size_t n = text.size();
    SuffixArray result;
    if (n == 0)
        return result;
    std::vector<std::int32_t> order(n);
    // Symbols serve as the first ranks, which is why the first passes count `alphabet` keys.
    std::vector<std::int32_t> rank(text.begin(), text.end());
    std::vector<std::int32_t> by_second(n);
    std::vector<std::int32_t> next_rank(n);
    std::vector<std::int32_t> counts;
    for (std::size_t i = 0; i < n; ++i)
        by_second[i] = static_cast<std::int32_t>(i);
    counting_sort(by_second, order, counts, alphabet, [&](std::int32_t i) { return rank[i]; });
    std::int32_t classes = alphabet;
    // On entry, order is sorted by the first k symbols and equal ranks mean equal first k symbols;
    // a pass extends both to 2k.
    for (std::size_t k = 1;; k *= 2) {
        throw_if_stopped(stop);
        // Sorted by the second half first: suffixes too short for one come
        // first, the others follow the current order shifted by k.
        std::size_t filled = 0;
        for (std::size_t i = n - std::min(n, k); i < n; ++i)
            by_second[filled++] = static_cast<std::int32_t>(i);
        for (const std::int32_t start : order) {
            if (static_cast<std::size_t>(start) >= k)
                by_second[filled++] = start - static_cast<std::int32_t>(k);
        }
        // Stability keeps the second-half order among suffixes with equal first halves.
        counting_sort(by_second, order, counts, classes, [&](std::int32_t i) { return rank[i]; });
        const auto second = [&](std::int32_t i) {
            const std::size_t j = static_cast<std::size_t>(i) + k;
            // An empty second half gets -1, below every rank, so it differs from any real one.
            return j < n ? rank[j] : -1;
        };
        next_rank[static_cast<std::size_t>(order[0])] = 0;
        classes = 1;
        for (std::size_t r = 1; r < n; ++r) {
            const std::int32_t prev = order[r - 1];
            const std::int32_t cur = order[r];
            // Both halves are compared by the old ranks, so new ones go to a separate array until
            // the pass is over.
            if (rank[prev] != rank[cur] || second(prev) != second(cur))
                ++classes;
            next_rank[static_cast<std::size_t>(cur)] = classes - 1;
        }
        rank.swap(next_rank);
        // For symbols 0, 1, 0 the first pass compares the pairs (0, 1), (1, 0) and (0, -1), giving
        // the order 2, 0, 1 with three classes, and stops. Suffixes differ in length, so even a
        // repeated symbol ends up with n classes.
        if (static_cast<std::size_t>(classes) == n)
            break;
    }
    result.lcp = common_prefixes(text, order, rank);
    result.order = std::move(order);
    result.rank = std::move(rank);
    return result;
}

} // namespace qiravox
