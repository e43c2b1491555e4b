// Matching blocks of two code-point sequences by the Ratcliff/Obershelp
// procedure: the longest common run of a box (earliest in `a`, then earliest
// in `b`, among runs of equal length), then the same in the boxes to its left
// and to its right. Every character takes part; none is treated as junk.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qiravox {

// a[a .. a + size) equals b[b .. b + size).
struct MatchBlock {
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t size = 0;

    bool operator==(const MatchBlock&) const = default;
};

// The matching blocks in ascending order of position in `a` (hence also in
// `b`); empty when either text is empty or no character is shared.
// Cost: for every character of `a` in a box, each occurrence of that
// character in the box's part of `b` is visited once; memory is linear.
// Throws std::bad_alloc only. Pure, any thread.
std::vector<MatchBlock> find_matching_blocks(std::u32string_view a, std::u32string_view b);

} // namespace qiravox
