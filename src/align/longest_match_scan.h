// The longest common run of a box by the classic row-by-row scan: the run
// ending at (i, j) is one longer than the run ending at (i - 1, j - 1). Only
// the occurrences of a[i] inside the box's part of b are visited, taken from
// an index built once. Cheapest on small boxes; on large ones its cost grows
// with the square of the box for frequent characters.
#pragma once

#include "align/sequence_matcher.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qiravox {

class RowScanLongestMatch {
  public:
    // `a` and `b` must outlive the finder.
    RowScanLongestMatch(std::u32string_view a, std::u32string_view b);

    // The longest run inside `box`: earliest in a, then earliest in b, among
    // runs of equal length; size 0 when the box shares no character.
    MatchBlock find(const MatchBox& box);

  private:
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    // The run length ending at one column, valid while `stamp` names the
    // row that wrote it: nothing is cleared between rows or boxes.
    struct Cell {
        std::uint32_t stamp = 0;
        std::uint32_t len = 0;
    };

    void start_box(std::size_t rows);

    std::vector<std::uint32_t> m_positions; // positions in b, grouped by character, ascending
    std::vector<Range> m_a_occurrences;     // per position in a: its group in m_positions
    std::vector<Cell> m_rows[2];
    std::uint32_t m_generation = 0;
};

} // namespace qiravox
