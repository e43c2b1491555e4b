/*
 * Scans a box row by row, extending runs along diagonals, with just two rows of cells in use. The
 * constructor groups the positions of b by character and gives each position of a its group;
 * find() visits the part of that group inside the box. Cells are told apart by a generation number
 * that grows with each row and carries on from box to box, so start_box() must run before the rows
 * of each box.
 */
#include "align/longest_match_scan.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace qiravox {

RowScanLongestMatch::RowScanLongestMatch(std::u32string_view a, std::u32string_view b)
    : m_a_occurrences(a.size()) {
    std::vector<std::uint32_t> order(b.size());
    std::iota(order.begin(), order.end(), 0U);
    // Stability keeps the positions of one character ascending, which the binary search in find()
    // needs: "abab" gives 0, 2, 1, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return b[x] < b[y]; });
    std::unordered_map<char32_t, Range> ranges;
    for (std::size_t k = 0; k < order.size();) {
        std::size_t end = k;
        while (end < order.size() && b[order[end]] == b[order[k]])
            ++end;
        ranges.emplace(b[order[k]],
                       Range{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end)});
        k = end;
    }
    m_positions = std::move(order);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto found = ranges.find(a[i]);
        if (found != ranges.end())
            m_a_occurrences[i] = found->second;
    }
    for (auto& row : m_rows)
        row.assign(b.size(), Cell{});
}

void RowScanLongestMatch::start_box(std::size_t rows) {
    // Stamps must not wrap inside a box; before they could, start afresh.
    if (m_generation > std::numeric_limits<std::uint32_t>::max() - rows - 2) {
        for (auto& row : m_rows)
            std::fill(row.begin(), row.end(), Cell{});
        m_generation = 0;
    }
    // Skipping a generation keeps the first row from reading the last row of
    // the previous box.
    ++m_generation;
}

MatchBlock RowScanLongestMatch::find(const MatchBox& box) {
    MatchBlock best{box.alo, box.blo, 0};
    start_box(box.ahi - box.alo);
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
        const std::uint32_t gen = ++m_generation;
        const std::uint32_t prev_gen = gen - 1;
        // Parity picks the row, so the current and the previous one alternate between the two
        // buffers.
        Cell* cur = m_rows[gen & 1].data();
        const Cell* prev = m_rows[prev_gen & 1].data();
        const Range occ = m_a_occurrences[i];
        const auto first = m_positions.begin() + occ.begin;
        const auto last = m_positions.begin() + occ.end;
        for (auto it = std::lower_bound(first, last, box.blo); it != last && *it < box.bhi; ++it) {
            const std::size_t j = *it;
            std::uint32_t k = 1;
            // At the box's first column this reads a cell outside the box; no row of this box
            // wrote it, so its stamp is too old to match and the run starts at 1.
            if (j > 0 && prev[j - 1].stamp == prev_gen)
                k = prev[j - 1].len + 1;
            cur[j] = Cell{gen, k};
            // Strictly longer only: among equals the earliest row, then the
            // earliest column, keeps the run.
            if (k > best.size)
                best = MatchBlock{i + 1 - k, j + 1 - k, k};
        }
    }
    return best;
}

} // namespace qiravox
