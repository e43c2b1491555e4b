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

// The part a[alo, ahi) × b[blo, bhi) still to be matched.
struct MatchBox {
    std::size_t alo = 0;
    std::size_t ahi = 0;
    std::size_t blo = 0;
    std::size_t bhi = 0;
};

// How the longest run of a box is found. Both ways give the same runs;
// `automatic` takes, box by box, whichever is estimated cheaper (the row scan
// for small boxes and rare characters, the suffix automaton for large boxes
// of frequent ones). The choice exists for tests and measurements.
enum class LongestMatchMethod { automatic, row_scan, suffix_automaton };

// The matching blocks in ascending order of position in `a` (hence also in
// `b`); empty when either text is empty or no character is shared. Boxes
// wait on an explicit stack, so no recursion grows with the input; time is
// about linear in the total size of the boxes visited (n log n for texts that
// mostly agree), memory linear in the texts.
// Throws std::bad_alloc only. Pure, any thread.
std::vector<MatchBlock>
find_matching_blocks(std::u32string_view a, std::u32string_view b,
                     LongestMatchMethod method = LongestMatchMethod::automatic);

} // namespace qiravox
