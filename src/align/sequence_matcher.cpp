#include "align/sequence_matcher.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace qiravox {

namespace {

struct Box {
    std::size_t alo;
    std::size_t ahi;
    std::size_t blo;
    std::size_t bhi;
};

// Finds the longest common run of one box. The classic row-by-row dynamic
// programme (the run length ending at (i, j) is one more than at
// (i - 1, j - 1)) touches only the occurrences of a[i] in b, taken from an
// index built once. The two rows live in flat arrays; a generation stamp
// marks which cells the previous row wrote, so nothing is cleared per row or
// per box.
class LongestMatchFinder {
  public:
    LongestMatchFinder(std::u32string_view a, std::u32string_view b) : m_a_occurrences(a.size()) {
        std::vector<std::uint32_t> order(b.size());
        std::iota(order.begin(), order.end(), 0U);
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

    MatchBlock find(const Box& box) {
        MatchBlock best{box.alo, box.blo, 0};
        // Skipping a generation keeps the first row from reading the last
        // row of the previous box.
        ++m_generation;
        for (std::size_t i = box.alo; i < box.ahi; ++i) {
            const std::uint64_t gen = ++m_generation;
            Cell* cur = m_rows[gen & 1].data();
            const Cell* prev = m_rows[(gen - 1) & 1].data();
            const Range occ = m_a_occurrences[i];
            const auto first = m_positions.begin() + occ.begin;
            const auto last = m_positions.begin() + occ.end;
            for (auto it = std::lower_bound(first, last, box.blo); it != last && *it < box.bhi;
                 ++it) {
                const std::size_t j = *it;
                std::uint32_t k = 1;
                if (j > 0 && prev[j - 1].stamp == gen - 1)
                    k = prev[j - 1].len + 1;
                cur[j] = Cell{gen, k};
                // Strictly longer only: the earliest row, then the earliest
                // column, keeps a run among equals.
                if (k > best.size)
                    best = MatchBlock{i + 1 - k, j + 1 - k, k};
            }
        }
        return best;
    }

  private:
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    struct Cell {
        std::uint64_t stamp = 0;
        std::uint32_t len = 0;
    };

    std::vector<std::uint32_t> m_positions; // positions in b, grouped by character, ascending
    std::vector<Range> m_a_occurrences;     // per position in a: its group in m_positions
    std::vector<Cell> m_rows[2];
    std::uint64_t m_generation = 0;
};

} // namespace

std::vector<MatchBlock> find_matching_blocks(std::u32string_view a, std::u32string_view b) {
    std::vector<MatchBlock> blocks;
    if (a.empty() || b.empty())
        return blocks;
    LongestMatchFinder finder(a, b);
    std::vector<Box> pending{{0, a.size(), 0, b.size()}};
    while (!pending.empty()) {
        const Box box = pending.back();
        pending.pop_back();
        const MatchBlock m = finder.find(box);
        if (m.size == 0)
            continue;
        blocks.push_back(m);
        if (box.alo < m.a && box.blo < m.b)
            pending.push_back({box.alo, m.a, box.blo, m.b});
        if (m.a + m.size < box.ahi && m.b + m.size < box.bhi)
            pending.push_back({m.a + m.size, box.ahi, m.b + m.size, box.bhi});
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const MatchBlock& x, const MatchBlock& y) { return x.a < y.a; });
    return blocks;
}

} // namespace qiravox
