// A set of small integers 0 ... n - 1 kept as a tree of 64-bit words, for
// ordered neighbour queries in a few word operations: the next member at or
// after a value, the last member at or before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qiravox {

class OrderedBits {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Empties the set and sizes it for the values 0 ... n - 1.
    void reset(std::size_t n);

    bool contains(std::size_t x) const { return (m_levels[0][x >> 6] >> (x & 63)) & 1U; }
    void insert(std::size_t x);
    void erase(std::size_t x);
    bool empty() const { return m_levels.back()[0] == 0; }

    // The smallest member >= x, or npos.
    std::size_t next(std::size_t x) const;
    // The largest member <= x, or npos.
    std::size_t prev(std::size_t x) const;

  private:
    std::vector<std::vector<std::uint64_t>> m_levels; // [0] one bit per value
    std::size_t m_size = 0;
};

} // namespace qiravox
