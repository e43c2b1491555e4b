/*
 * Finds the longest common run of a box by building a suffix automaton over the box's part of b
 * and feeding it a's part character by character. The constructor maps both texts to shared dense
 * ids once; each find() then rebuilds states and edges in buffers kept from box to box. Edges sit
 * in a per-state list, needed for cloning, and in a hash table, needed for quick lookup; raising a
 * stamp empties the table without touching it.
 */
#include "align/longest_match_automaton.h"

#include <algorithm>
#include <unordered_map>

namespace qiravox {

namespace {

constexpr std::size_t kSlotsPerEdge = 2;
constexpr std::size_t kLeastTableSize = 16;

std::size_t slot_of(std::int32_t state, std::int32_t ch, std::size_t mask) {
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(state)) << 32) |
        static_cast<std::uint32_t>(ch);
    std::uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h) & mask;
}

} // namespace

AutomatonLongestMatch::AutomatonLongestMatch(std::u32string_view a, std::u32string_view b)
    : m_a_ids(a.size(), -1), m_b_ids(b.size()) {
    std::unordered_map<char32_t, std::int32_t> ids;
    for (std::size_t j = 0; j < b.size(); ++j)
        m_b_ids[j] = ids.try_emplace(b[j], static_cast<std::int32_t>(ids.size())).first->second;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto found = ids.find(a[i]);
        if (found != ids.end())
            m_a_ids[i] = found->second;
    }
}

// Linear probing may stop at the first slot with an old stamp, because slots are not freed within
// a box and so leave no holes in a probe chain.
std::int32_t AutomatonLongestMatch::find_edge(std::int32_t state, std::int32_t ch) const {
    for (std::size_t s = slot_of(state, ch, m_mask);; s = (s + 1) & m_mask) {
        const Slot& slot = m_table[s];
        if (slot.stamp != m_stamp)
            return -1;
        if (slot.state == state && slot.ch == ch)
            return slot.edge;
    }
}

// The caller must know that the state has no edge for `ch` yet, as no duplicate check is made.
// Slots hold edge indices, so an edge can later be retargeted without touching the table.
void AutomatonLongestMatch::add_edge(std::int32_t state, std::int32_t ch, std::int32_t target) {
    const auto edge = static_cast<std::int32_t>(m_edges.size());
    m_edges.push_back(Edge{ch, target, m_states[state].edges});
    m_states[state].edges = edge;
    std::size_t s = slot_of(state, ch, m_mask);
    while (m_table[s].stamp == m_stamp)
        s = (s + 1) & m_mask;
    m_table[s] = Slot{m_stamp, state, ch, edge};
}

std::int32_t AutomatonLongestMatch::add_state(std::int32_t len, std::int32_t link,
                                              std::int32_t first_end) {
    m_states.push_back(State{len, link, first_end, -1});
    return static_cast<std::int32_t>(m_states.size()) - 1;
}

void AutomatonLongestMatch::build(std::size_t blo, std::size_t bhi) {
    const std::size_t m = bhi - blo;
    // At most 2m states and 3m edges.
    std::size_t size = kLeastTableSize;
    // Twice as many slots as edges leaves free slots to end each probe: 10 characters give up to
    // 30 edges, hence 64 slots. A larger table from an earlier box stays, and the mask confines
    // probing to its front.
    while (size < kSlotsPerEdge * 3 * m)
        size *= 2;
    if (m_table.size() < size)
        m_table.assign(size, Slot{});
    m_mask = size - 1;
    // Stamp 0 marks a blank slot, so after wrapping round the table is blanked and counting
    // resumes at 1.
    if (++m_stamp == 0) {
        std::fill(m_table.begin(), m_table.end(), Slot{});
        m_stamp = 1;
    }
    m_states.clear();
    m_edges.clear();
    m_states.reserve(2 * m + 1);
    m_edges.reserve(3 * m + 1);
    m_last = add_state(0, -1, -1);
    for (std::size_t j = blo; j < bhi; ++j)
        extend(m_b_ids[j], static_cast<std::int32_t>(j));
}

// Appends one character. For "abb", the second b finds the root's edge b leading to the state of
// "ab" with length 2 instead of 1, so a clone of length 1 takes over the string "b".
void AutomatonLongestMatch::extend(std::int32_t ch, std::int32_t end) {
    const std::int32_t cur = add_state(m_states[m_last].len + 1, -1, end);
    std::int32_t p = m_last;
    m_last = cur;
    // Suffixes of the old text that had no edge for `ch` now lead to the new state; the walk ends
    // at the first that has one.
    while (p != -1 && find_edge(p, ch) < 0) {
        add_edge(p, ch, cur);
        p = m_states[p].link;
    }
    if (p == -1) {
        m_states[cur].link = 0;
        return;
    }
    const std::int32_t q = m_edges[find_edge(p, ch)].target;
    if (m_states[p].len + 1 == m_states[q].len) {
        m_states[cur].link = q;
        return;
    }
    // The clone's strings are suffixes of q's and were first seen with them, so q's earliest end
    // holds for the clone too.
    const std::int32_t clone =
        add_state(m_states[p].len + 1, m_states[q].link, m_states[q].first_end);
    for (std::int32_t e = m_states[q].edges; e != -1; e = m_edges[e].next)
        add_edge(clone, m_edges[e].ch, m_edges[e].target);
    // Shorter suffixes that led to q must now reach the clone; the first edge that leads elsewhere
    // ends the chain.
    for (; p != -1; p = m_states[p].link) {
        const std::int32_t e = find_edge(p, ch);
        if (e < 0 || m_edges[e].target != q)
            break;
        m_edges[e].target = clone;
    }
    m_states[q].link = clone;
    m_states[cur].link = clone;
}

MatchBlock AutomatonLongestMatch::find(const MatchBox& box) {
    build(box.blo, box.bhi);
    MatchBlock best{box.alo, box.blo, 0};
    std::int32_t state = 0;
    std::size_t len = 0;
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
        const std::int32_t ch = m_a_ids[i];
        if (ch < 0) {
            state = 0;
            len = 0;
            continue;
        }
        std::int32_t e = find_edge(state, ch);
        // On a mismatch, drop to the longest shorter suffix that is also in b; its length is the
        // state's own, since all its strings end the current run.
        while (e < 0 && state != 0) {
            state = m_states[state].link;
            len = static_cast<std::size_t>(m_states[state].len);
            e = find_edge(state, ch);
        }
        if (e < 0) {
            len = 0;
            continue;
        }
        state = m_edges[e].target;
        ++len;
        // Strictly longer only: the earliest end in a wins among equals, and
        // the state's earliest end in b gives the earliest start there.
        if (len > best.size) {
            // Both ends are inclusive positions in the whole texts: a run of 3 ending at 5 starts
            // at 3.
            const auto b_end = static_cast<std::size_t>(m_states[state].first_end);
            best = MatchBlock{i + 1 - len, b_end + 1 - len, len};
        }
    }
    return best;
}

} // namespace qiravox
