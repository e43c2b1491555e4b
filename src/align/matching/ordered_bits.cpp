/*
 * Keeps one bit per value at the lowest level and, above it, one bit per word telling whether that
 * word has a member. insert and erase maintain these summaries upwards; next and prev climb until
 * a word has a candidate, then descend to the exact value. reset must run before values are
 * stored, and insert and erase expect values below its n.
 */
#include "align/matching/ordered_bits.h"

#include <bit>

namespace qiravox {

namespace {

std::uint64_t bits_from(std::size_t offset) {
    return ~std::uint64_t{0} << offset;
}

// Includes the offset itself: 3 gives (2 << 3) - 1 = 15, bits 0 to 3.
std::uint64_t bits_up_to(std::size_t offset) {
    return offset == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << offset) - 1;
}

} // namespace

void OrderedBits::reset(std::size_t n) {
    m_size = n;
    // For n = 5000 the levels hold 79, 2 and 1 words; the top is always a single word.
    std::size_t level_count = 1;
    for (std::size_t words = (n + 63) / 64; words > 1; words = (words + 63) / 64)
        ++level_count;
    m_levels.resize(level_count);
    std::size_t bits = n;
    for (auto& level : m_levels) {
        const std::size_t words = bits == 0 ? 1 : (bits + 63) / 64;
        level.assign(words, 0);
        bits = words;
    }
}

void OrderedBits::insert(std::size_t x) {
    for (auto& level : m_levels) {
        const std::uint64_t before = level[x >> 6];
        level[x >> 6] = before | (std::uint64_t{1} << (x & 63));
        // A word that already had a member is already marked in the levels above.
        if (before != 0)
            return;
        x >>= 6;
    }
}

void OrderedBits::erase(std::size_t x) {
    for (auto& level : m_levels) {
        level[x >> 6] &= ~(std::uint64_t{1} << (x & 63));
        // The parent's bit may be cleared only once the whole word is empty.
        if (level[x >> 6] != 0)
            return;
        x >>= 6;
    }
}

std::size_t OrderedBits::next(std::size_t x) const {
    if (x >= m_size)
        return npos;
    std::size_t depth = 0;
    // Climb until a word holds a member at or after x.
    for (;; ++depth) {
        if (depth == m_levels.size())
            return npos;
        const std::vector<std::uint64_t>& level = m_levels[depth];
        if ((x >> 6) < level.size()) {
            const std::uint64_t bits = level[x >> 6] & bits_from(x & 63);
            if (bits != 0) {
                x = (x & ~std::size_t{63}) + static_cast<std::size_t>(std::countr_zero(bits));
                break;
            }
        }
        // Nothing left in this word, so the search goes on from the following word's bit one level
        // up. With 200 the only member, next(5) moves to bit 1, finds bit 3, and descends to 3 *
        // 64 + 8 = 200.
        x = (x >> 6) + 1;
    }
    // Descend along the lowest members.
    while (depth-- > 0)
        x = (x << 6) + static_cast<std::size_t>(std::countr_zero(m_levels[depth][x]));
    return x;
}

std::size_t OrderedBits::prev(std::size_t x) const {
    if (m_size == 0)
        return npos;
    if (x >= m_size)
        x = m_size - 1;
    std::size_t depth = 0;
    for (;; ++depth) {
        if (depth == m_levels.size())
            return npos;
        const std::uint64_t bits = m_levels[depth][x >> 6] & bits_up_to(x & 63);
        if (bits != 0) {
            x = (x & ~std::size_t{63}) + 63 - static_cast<std::size_t>(std::countl_zero(bits));
            break;
        }
        // No word lies before the first one; stopping here also keeps the subtraction from
        // wrapping.
        if ((x >> 6) == 0)
            return npos;
        x = (x >> 6) - 1;
    }
    while (depth-- > 0)
        x = (x << 6) + 63 - static_cast<std::size_t>(std::countl_zero(m_levels[depth][x]));
    return x;
}

} // namespace qiravox
