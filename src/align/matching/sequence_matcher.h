// Matching blocks of two code-point sequences by the Ratcliff/Obershelp
// procedure: the longest common run of a box (earliest in `a`, then earliest
// in `b`, among runs of equal length), then the same in the boxes to its left
// and to its right. Every character takes part; none is treated as junk.
#pragma once

#include "align/matching/match_types.h"

#include <cstddef>
#include <stop_token>
#include <string_view>
#include <vector>

namespace qiravox {

// The matching blocks in ascending order of position in `a` (hence also in
// `b`); empty when either text is empty or no character is shared. Time
// O(n log^2 n) for n = |a| + |b| whatever the texts (one repeated character,
// runs all one character long, unrelated texts, very different lengths),
// memory linear; no recursion grows with the input.
// Throws JobStopped when `stop` is requested (looked at about every
// millisecond of work), std::bad_alloc when memory runs out. Pure, any thread.
std::vector<MatchBlock> find_matching_blocks(std::u32string_view a, std::u32string_view b,
                                             const std::stop_token& stop = {});

} // namespace qiravox
