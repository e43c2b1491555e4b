// The records the matching kernel passes between its parts and to its
// callers: a run common to both texts, and the part of both texts still to
// be matched. Positions are code-point indexes.
#pragma once

#include <cstddef>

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

} // namespace qiravox
