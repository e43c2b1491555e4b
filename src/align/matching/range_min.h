// Minimum of any range of a fixed integer array in constant time: blocks of
// 32 values with running minima inside each block, and a sparse table over
// the block minima. Memory about 3n values, unlike n log n for a plain
// sparse table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qiravox {

class RangeMin {
  public:
    RangeMin() = default;
    explicit RangeMin(std::vector<std::int32_t> values);

    // The minimum of values[first ... last], both inclusive, first <= last.
    std::int32_t min(std::size_t first, std::size_t last) const;

  private:
    std::vector<std::int32_t> m_values;
    std::vector<std::int32_t> m_from_block_start;    // min from the block's start to here
    std::vector<std::int32_t> m_to_block_end;        // min from here to the block's end
    std::vector<std::vector<std::int32_t>> m_blocks; // [k][b]: min of blocks b ... b + 2^k - 1
};

} // namespace qiravox
