// The longest common run of a box and of the boxes nested in it, from the
// suffixes of the box in suffix-array order. For a sought length k, the
// suffixes a[p ...] with p + k <= ahi and b[q ...] with q + k <= bhi take
// part; consecutive ones that share at least k characters form a group, and
// a group holding suffixes of both texts is a run of length k. Lowering k
// only joins groups, adding or removing a suffix never splits one, so every
// change costs a few logarithmic steps.
//
// One instance follows a box and then, through narrow(), one of the boxes
// inside it. Removing suffixes costs per suffix removed and lowering k per
// step, so following the larger child of every box and building the smaller
// afresh keeps the whole matching within O(n log^2 n).
#pragma once

#include "align/matching/match_types.h"
#include "align/matching/ordered_bits.h"
#include "align/matching/pair_suffix_index.h"
#include "common/stop_ticker.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <utility>
#include <vector>

namespace qiravox {

class PrefixGroups {
  public:
    // `box` must not be empty; `k` bounds its longest run from above.
    // `index` and `stop` must outlive the instance. Every member function
    // throws JobStopped when `stop` is requested.
    PrefixGroups(const PairSuffixIndex& index, const MatchBox& box, std::size_t k,
                 const std::stop_token& stop);

    // The longest run of the current box: earliest in a, then earliest in b,
    // among runs of equal length; size 0 when the box shares no character.
    MatchBlock longest();

    // Follows `child`, a non-empty box inside the current one whose longest
    // run is at most the current length.
    void narrow(const MatchBox& child);

  private:
    static constexpr std::int32_t kNone = -1;

    struct Pair {
        std::int32_t first;
        std::int32_t second;
        std::int32_t next;
    };

    void take_part_all();
    void insert(std::size_t u);
    void erase(std::size_t u);
    void lower();
    void erase_range(std::size_t first, std::size_t last, std::size_t slot_base,
                     std::size_t origin);
    void refresh(std::size_t start);
    void drop_group(std::size_t start);
    void note_break(std::int32_t common, std::size_t u, std::size_t w);
    void set_leaf(std::size_t u, bool present);
    // Earliest a slot and earliest b offset of the group beginning at `start`.
    std::pair<std::int32_t, std::int32_t> group_minima(std::size_t start) const;
    std::int32_t common_prefix(std::size_t u, std::size_t w) const {
        return m_index.common_prefix(m_rank[u], m_rank[w]);
    }

    const PairSuffixIndex& m_index;
    MatchBox m_box;
    std::size_t m_k;
    std::size_t m_a0;      // the first box's a part: m_a0 ... m_a0 + m_a_count - 1
    std::size_t m_a_count; // slots 0 ... m_a_count - 1 are its positions,
    std::size_t m_b0;      // the following slots those of its b part
    std::size_t m_leaves;  // leaves of the minimum trees, a power of two

    std::vector<std::int32_t> m_rank;       // per suffix, in ascending rank: its global rank
    std::vector<std::int32_t> m_slot;       // per suffix: its slot
    std::vector<std::int32_t> m_local;      // per slot: its suffix
    OrderedBits m_present;                  // suffixes taking part
    OrderedBits m_starts;                   // first suffix of every group
    OrderedBits m_qualifying;               // per group with both texts: its earliest a slot
    std::vector<std::int32_t> m_key;        // per group start: its entry in m_qualifying
    std::vector<std::int32_t> m_min_a;      // minimum trees over the suffixes taking part:
    std::vector<std::int32_t> m_min_b;      // earliest a slot, earliest b offset
    std::vector<std::int32_t> m_break_head; // per common length: pending joins
    std::vector<Pair> m_breaks;
    StopTicker m_ticker;
};

} // namespace qiravox
