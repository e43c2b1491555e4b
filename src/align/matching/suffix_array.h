// The suffix array of an integer text with its longest-common-prefix array,
// built by prefix doubling with counting sorts: O(n log n) time in the worst
// case (a text of one repeated symbol), a few passes on natural text, and
// linear memory.
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

namespace qiravox {

struct SuffixArray {
    std::vector<std::int32_t> order; // suffix starts in ascending order of the suffixes
    std::vector<std::int32_t> rank;  // rank[order[r]] == r
    // lcp[r]: length of the common prefix of the suffixes order[r - 1] and
    // order[r]; lcp[0] is 0.
    std::vector<std::int32_t> lcp;
};

// `text` holds symbols 0 ... alphabet - 1. Throws JobStopped when `stop` is
// requested between passes, std::bad_alloc when memory runs out. Any thread.
SuffixArray build_suffix_array(std::span<const std::int32_t> text, std::int32_t alphabet,
                               const std::stop_token& stop);

} // namespace qiravox
