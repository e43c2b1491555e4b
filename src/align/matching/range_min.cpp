/*
 * Precomputes minima so that a query spanning several blocks combines a tail of the first block, a
 * head of the last and two overlapping table entries for the blocks between. A query within one
 * block scans at most 32 values instead.
 */
#include "align/matching/range_min.h"

#include <algorithm>
#include <bit>

namespace qiravox {

namespace {

constexpr std::size_t kBlockBits = 5;
constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;

} // namespace

RangeMin::RangeMin(std::vector<std::int32_t> values)
    : m_values(std::move(values)), m_from_block_start(m_values.size()),
      m_to_block_end(m_values.size()) {
    const std::size_t n = m_values.size();
    // Rounded up, so 70 values make three blocks, the last holding 6.
    const std::size_t block_count = (n + kBlock - 1) / kBlock;
    std::vector<std::int32_t> block_min(block_count);
    for (std::size_t b = 0; b < block_count; ++b) {
        const std::size_t first = b * kBlock;
        const std::size_t last = std::min(n, first + kBlock) - 1;
        m_from_block_start[first] = m_values[first];
        for (std::size_t i = first + 1; i <= last; ++i)
            m_from_block_start[i] = std::min(m_from_block_start[i - 1], m_values[i]);
        m_to_block_end[last] = m_values[last];
        for (std::size_t i = last; i-- > first;)
            m_to_block_end[i] = std::min(m_to_block_end[i + 1], m_values[i]);
        block_min[b] = m_from_block_start[last];
    }
    m_blocks.push_back(std::move(block_min));
    // A level has an entry for each start whose whole width fits, and each entry joins two halves
    // from the level before. The new level is finished before push_back, which may invalidate
    // `half`.
    for (std::size_t width = 2; width <= block_count; width *= 2) {
        const std::vector<std::int32_t>& half = m_blocks.back();
        std::vector<std::int32_t> level(block_count - width + 1);
        for (std::size_t b = 0; b < level.size(); ++b)
            level[b] = std::min(half[b], half[b + width / 2]);
        m_blocks.push_back(std::move(level));
    }
}

std::int32_t RangeMin::min(std::size_t first, std::size_t last) const {
    const std::size_t first_block = first >> kBlockBits;
    const std::size_t last_block = last >> kBlockBits;
    // The running minima would include values outside the range here.
    if (first_block == last_block)
        return *std::min_element(m_values.begin() + static_cast<std::ptrdiff_t>(first),
                                 m_values.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    std::int32_t best = std::min(m_to_block_end[first], m_from_block_start[last]);
    if (first_block + 1 < last_block) {
        const std::size_t lo = first_block + 1;
        const std::size_t count = last_block - lo;
        // For values 10 to 200, the blocks between are 1 to 5, so k is 2 and the entries cover
        // blocks 1 to 4 and 2 to 5. The overlap cannot change a minimum.
        const auto k = static_cast<std::size_t>(std::bit_width(count)) - 1;
        const std::vector<std::int32_t>& level = m_blocks[k];
        best = std::min({best, level[lo], level[last_block - (std::size_t{1} << k)]});
    }
    return best;
}

} // namespace qiravox
