// The suffixes of two texts in one sorted order (the suffix array of
// a + separator + b), with constant-time common-prefix lengths between any
// two of them. Built once per alignment; read-only afterwards.
#pragma once

#include "align/matching/range_min.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

namespace qiravox {

class PairSuffixIndex {
  public:
    // Throws JobStopped when `stop` is requested while building,
    // std::bad_alloc when memory runs out.
    PairSuffixIndex(std::u32string_view a, std::u32string_view b, const std::stop_token& stop);

    // Rank of the suffix a[p ...] (or b[q ...]) in the sorted order.
    std::int32_t rank_in_a(std::size_t p) const { return m_rank[p]; }
    std::int32_t rank_in_b(std::size_t q) const { return m_rank[m_a_size + 1 + q]; }

    // Length of the longest run common to a and b.
    std::size_t longest_common_run() const { return m_longest; }

    // Length of the common prefix of the suffixes with ranks x < y; never
    // reaches past the end of a or of b.
    std::int32_t common_prefix(std::int32_t x, std::int32_t y) const {
        return m_lcp.min(static_cast<std::size_t>(x) + 1, static_cast<std::size_t>(y));
    }

  private:
    std::size_t m_a_size;
    std::size_t m_longest = 0;
    std::vector<std::int32_t> m_rank;
    RangeMin m_lcp;
};

} // namespace qiravox
