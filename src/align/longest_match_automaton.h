// The longest common run of a box through a suffix automaton of the box's
// part of b: a walk over a's part gives, at every position, the longest run
// ending there, and each automaton state knows the earliest end of its
// strings in b. Cost linear in the box, whatever the character frequencies.
#pragma once

#include "align/sequence_matcher.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qiravox {

class AutomatonLongestMatch {
  public:
    // `a` and `b` must outlive the finder.
    AutomatonLongestMatch(std::u32string_view a, std::u32string_view b);

    // The longest run inside `box`: earliest in a, then earliest in b, among
    // runs of equal length; size 0 when the box shares no character.
    MatchBlock find(const MatchBox& box);

  private:
    struct State {
        std::int32_t len = 0;
        std::int32_t link = -1;
        std::int32_t first_end = -1; // earliest end in b of the state's strings
        std::int32_t edges = -1;     // head of the state's edge list
    };
    struct Edge {
        std::int32_t ch;
        std::int32_t target;
        std::int32_t next; // next edge of the same state
    };
    // Open-addressing slot from (state, character) to an edge; valid while
    // its stamp is the current box's.
    struct Slot {
        std::uint32_t stamp = 0;
        std::int32_t state = 0;
        std::int32_t ch = 0;
        std::int32_t edge = 0;
    };

    void build(std::size_t blo, std::size_t bhi);
    void extend(std::int32_t ch, std::int32_t end);
    std::int32_t find_edge(std::int32_t state, std::int32_t ch) const;
    void add_edge(std::int32_t state, std::int32_t ch, std::int32_t target);
    std::int32_t add_state(std::int32_t len, std::int32_t link, std::int32_t first_end);

    std::vector<std::int32_t> m_a_ids; // dense character ids; -1 when absent from b
    std::vector<std::int32_t> m_b_ids;
    std::vector<State> m_states;
    std::vector<Edge> m_edges;
    std::vector<Slot> m_table;
    std::size_t m_mask = 0;
    std::uint32_t m_stamp = 0;
    std::int32_t m_last = 0;
};

} // namespace qiravox
