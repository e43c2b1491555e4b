/*
 * Sorts the suffixes of a box by global rank and from then on works on their local indices, where
 * only neighbours need comparing. longest() lowers the length until some group holds both texts,
 * then reads the earliest positions from two minimum trees. narrow() erases what no longer fits
 * the child box at the same length, so the next longest() continues from there. A pair of
 * neighbours sharing less than the current length is noted under the length it shares, which lets
 * lower() find the joins without a scan. m_key and m_qualifying mirror the group minima, so
 * changes to a group end in refresh() or drop_group().
 */
#include "align/matching/prefix_groups.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qiravox {

namespace {

// The largest value, so that std::min passes over leaves holding no suffix of that text.
constexpr std::int32_t kAbsent = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t npos = OrderedBits::npos;

// Where the positions lo ... hi - k end (exclusive): those that start a run
// of length k inside lo ... hi - 1.
std::size_t taking_part_end(std::size_t lo, std::size_t hi, std::size_t k) {
    // With lo = 2, hi = 7 and k = 3 this is 5: positions 2, 3 and 4 take part. A range shorter
    // than k gives lo, hence an empty range; comparing by addition keeps the unsigned subtraction
    // from wrapping.
    return hi >= lo + k ? hi - k + 1 : lo;
}

} // namespace

// The length is capped by the shorter side, since no run can exceed it. It only falls afterwards,
// so m_break_head, sized here, has room for every length noted later.
PrefixGroups::PrefixGroups(const PairSuffixIndex& index, const MatchBox& box, std::size_t k,
                           const std::stop_token& stop)
    : m_index(index), m_box(box), m_k(std::min({k, box.ahi - box.alo, box.bhi - box.blo})),
      m_a0(box.alo), m_a_count(box.ahi - box.alo), m_b0(box.blo), m_leaves(1), m_ticker(stop) {
    const std::size_t size = m_a_count + (box.bhi - box.blo);
    // Rank above, slot below: one integer sort orders the suffixes.
    std::vector<std::uint64_t> by_rank(size);
    for (std::size_t s = 0; s < size; ++s) {
        const std::int32_t rank =
            s < m_a_count ? index.rank_in_a(m_a0 + s) : index.rank_in_b(m_b0 + (s - m_a_count));
        // The slot in the low half is recovered after the sort; it has to fit in 32 bits.
        by_rank[s] = (static_cast<std::uint64_t>(rank) << 32) | s;
    }
    std::sort(by_rank.begin(), by_rank.end());
    m_rank.resize(size);
    m_slot.resize(size);
    m_local.resize(size);
    for (std::size_t u = 0; u < size; ++u) {
        m_rank[u] = static_cast<std::int32_t>(by_rank[u] >> 32);
        m_slot[u] = static_cast<std::int32_t>(by_rank[u] & 0xFFFFFFFFU);
        m_local[static_cast<std::size_t>(m_slot[u])] = static_cast<std::int32_t>(u);
    }
    // Leaf u sits at node m_leaves + u. Five suffixes give 8 leaves and nodes 1 to 15; the spare
    // leaves stay kAbsent.
    while (m_leaves < size)
        m_leaves *= 2;
    m_min_a.assign(2 * m_leaves, kAbsent);
    m_min_b.assign(2 * m_leaves, kAbsent);
    m_present.reset(size);
    m_starts.reset(size);
    // Indexed by a slot, unlike the two sets above, which are indexed by local suffix. A slot
    // belongs to one suffix and so to one group, hence entries of different groups cannot collide.
    m_qualifying.reset(m_a_count);
    m_key.assign(size, kNone);
    m_break_head.assign(m_k + 1, kNone);

    take_part_all();
}

void PrefixGroups::take_part_all() {
    // The suffixes arrive in rank order, so groups are closed one after
    // the other and the minimum trees are filled from the leaves up, in
    // linear time rather than by insert() one suffix at a time.
    const std::size_t a_end = taking_part_end(m_box.alo, m_box.ahi, m_k) - m_a0;
    const std::size_t b_end = taking_part_end(m_box.blo, m_box.bhi, m_k) - m_b0;
    std::size_t prev = npos;
    std::size_t start = npos;
    std::int32_t min_a = kAbsent;
    std::int32_t min_b = kAbsent;
    // Does nothing before the first group opens. Groups with one text keep the kNone their key was
    // assigned with.
    const auto close_group = [&] {
        if (start != npos && min_a != kAbsent && min_b != kAbsent) {
            m_key[start] = min_a;
            m_qualifying.insert(static_cast<std::size_t>(min_a));
        }
    };
    for (std::size_t u = 0; u < m_rank.size(); ++u) {
        const auto s = static_cast<std::size_t>(m_slot[u]);
        const bool in_a = s < m_a_count;
        // Too near the end of the box to start a run of this length. Such a suffix keeps its local
        // index, and lower() inserts it once the length is short enough.
        if (in_a ? s >= a_end : s - m_a_count >= b_end)
            continue;
        m_present.insert(u);
        bool opens = prev == npos;
        if (!opens) {
            const std::int32_t common = common_prefix(prev, u);
            opens = static_cast<std::size_t>(common) < m_k;
            if (opens)
                note_break(common, prev, u);
        }
        if (opens) {
            close_group();
            start = u;
            m_starts.insert(u);
            min_a = min_b = kAbsent;
        }
        const auto value = static_cast<std::int32_t>(in_a ? s : s - m_a_count);
        (in_a ? m_min_a : m_min_b)[m_leaves + u] = value;
        (in_a ? min_a : min_b) = std::min(in_a ? min_a : min_b, value);
        prev = u;
        m_ticker.step();
    }
    close_group();
    // Runs from the last inner node down to the root, so both children are final before their
    // parent is computed.
    for (std::size_t node = m_leaves; node-- > 1;) {
        m_min_a[node] = std::min(m_min_a[2 * node], m_min_a[2 * node + 1]);
        m_min_b[node] = std::min(m_min_b[2 * node], m_min_b[2 * node + 1]);
    }
}

// Each lower() shortens the length by one, so the loop ends at the latest at length 1, where an
// empty set means that no character is shared.
MatchBlock PrefixGroups::longest() {
    while (m_qualifying.empty()) {
        if (m_k <= 1)
            return MatchBlock{m_box.alo, m_box.blo, 0};
        lower();
    }
    // The smallest entry is the earliest a start among all qualifying groups. Its group also holds
    // every b start matching that run, so the group's b minimum settles the tie in b.
    const std::size_t a_slot = m_qualifying.next(0);
    const std::size_t start = m_starts.prev(static_cast<std::size_t>(m_local[a_slot]));
    return MatchBlock{m_a0 + a_slot, m_b0 + static_cast<std::size_t>(group_minima(start).second),
                      m_k};
}

// The length stays as it is; only suffixes leave. With a box of a from 0 to 10, a child from 0 to
// 6 and length 4, starts 3 to 6 go because their runs would pass 6. A child shorter than the
// length loses all its suffixes on that side until lower() brings them back.
void PrefixGroups::narrow(const MatchBox& child) {
    const std::size_t a_end = taking_part_end(m_box.alo, m_box.ahi, m_k);
    const std::size_t child_a_end = taking_part_end(child.alo, child.ahi, m_k);
    // Starts from a_end on do not take part, so the range is cut there. This range ends at or
    // before child.alo and the next begins at or after it, so no suffix is erased twice.
    erase_range(m_box.alo, std::min(child.alo, a_end), 0, m_a0);
    erase_range(std::max(child.alo, child_a_end), a_end, 0, m_a0);
    const std::size_t b_end = taking_part_end(m_box.blo, m_box.bhi, m_k);
    const std::size_t child_b_end = taking_part_end(child.blo, child.bhi, m_k);
    erase_range(m_box.blo, std::min(child.blo, b_end), m_a_count, m_b0);
    erase_range(std::max(child.blo, child_b_end), b_end, m_a_count, m_b0);
    m_box = child;
}

void PrefixGroups::erase_range(std::size_t first, std::size_t last, std::size_t slot_base,
                               std::size_t origin) {
    for (std::size_t pos = first; pos < last; ++pos) {
        // Slots count from the start of the first box, which narrow() leaves unchanged, so
        // `origin` is not the current box's start.
        erase(static_cast<std::size_t>(m_local[slot_base + pos - origin]));
        m_ticker.step();
    }
}

void PrefixGroups::lower() {
    --m_k;
    // Going from 4 to 3, the pairs sharing exactly 3 characters join now, while those sharing 2
    // stay listed under 2.
    for (std::int32_t e = m_break_head[m_k]; e != kNone; e = m_breaks[e].next) {
        const auto u = static_cast<std::size_t>(m_breaks[e].first);
        const auto w = static_cast<std::size_t>(m_breaks[e].second);
        // Entries outlive the neighbourhood that made them: join only a pair
        // that is still adjacent and still split.
        if (m_present.contains(u) && m_starts.contains(w) && m_present.next(u + 1) == w) {
            // The start of w must go first: group_minima() reads up to the next start, and would
            // otherwise miss the suffixes just joined.
            drop_group(w);
            refresh(m_starts.prev(u));
        }
        m_ticker.step();
    }
    m_break_head[m_k] = kNone;
    // One more start per text now fits. With ahi = 10 and the length down to 3 it is position 7; a
    // side still shorter than the length adds none.
    if (m_box.ahi >= m_box.alo + m_k)
        insert(static_cast<std::size_t>(m_local[m_box.ahi - m_k - m_a0]));
    if (m_box.bhi >= m_box.blo + m_k)
        insert(static_cast<std::size_t>(m_local[m_a_count + m_box.bhi - m_k - m_b0]));
    m_ticker.step();
}

// Expects a suffix not yet taking part. Two neighbours' common prefix is the smaller of what each
// shares with a suffix sorted between them, so one landing inside a group joins both sides.
void PrefixGroups::insert(std::size_t u) {
    const std::size_t p = m_present.prev(u);
    const std::size_t s = m_present.next(u);
    m_present.insert(u);
    set_leaf(u, true);
    bool joins_prev = false;
    if (p != npos) {
        const std::int32_t common = common_prefix(p, u);
        joins_prev = static_cast<std::size_t>(common) >= m_k;
        if (!joins_prev)
            note_break(common, p, u);
    }
    if (s != npos) {
        const std::int32_t common = common_prefix(u, s);
        if (static_cast<std::size_t>(common) < m_k)
            note_break(common, u, s);
        else if (m_starts.contains(s))
            drop_group(s); // s's group now begins at u
    }
    if (!joins_prev)
        m_starts.insert(u);
    // Runs after the starts are settled, since u may lead its group or extend the one before it.
    refresh(m_starts.prev(u));
}

void PrefixGroups::erase(std::size_t u) {
    m_present.erase(u);
    set_leaf(u, false);
    const std::size_t p = m_present.prev(u);
    const std::size_t s = m_present.next(u);
    if (m_starts.contains(u)) {
        drop_group(u);
        // The next suffix inherits the group unless it already starts its own, in which case u was
        // alone.
        if (s != npos && !m_starts.contains(s)) {
            m_starts.insert(s);
            refresh(s);
        }
    } else {
        refresh(m_starts.prev(u));
    }
    // The two suffixes are neighbours now. If p shared 5 with u and u shared 2 with s, they share
    // 2, and without this note lower() would miss their join at 2.
    if (p != npos && s != npos) {
        const std::int32_t common = common_prefix(p, s);
        if (static_cast<std::size_t>(common) < m_k)
            note_break(common, p, s);
    }
}

void PrefixGroups::note_break(std::int32_t common, std::size_t u, std::size_t w) {
    // Lengths below 1 are never sought.
    if (common <= 0)
        return;
    // The entries of one length form a list linked by index, newest first; indices stay valid when
    // the vector grows.
    m_breaks.push_back(
        Pair{static_cast<std::int32_t>(u), static_cast<std::int32_t>(w), m_break_head[common]});
    m_break_head[common] = static_cast<std::int32_t>(m_breaks.size()) - 1;
}

// `start` must be in m_starts, with leaves and following starts up to date, because the key is
// recomputed from them.
void PrefixGroups::refresh(std::size_t start) {
    const auto [min_a, min_b] = group_minima(start);
    const std::int32_t key = min_a != kAbsent && min_b != kAbsent ? min_a : kNone;
    std::int32_t& old = m_key[start];
    if (key == old)
        return;
    if (old != kNone)
        m_qualifying.erase(static_cast<std::size_t>(old));
    if (key != kNone)
        m_qualifying.insert(static_cast<std::size_t>(key));
    old = key;
}

// Covers the half-open leaf range from both ends upwards, taking a node when it is the last one
// its side can use. With 8 leaves, start 1 and next start 4, it reads node 9 for leaf 1 and node 5
// for leaves 2 and 3.
std::pair<std::int32_t, std::int32_t> PrefixGroups::group_minima(std::size_t start) const {
    const std::size_t next = m_starts.next(start + 1);
    std::size_t lo = start + m_leaves;
    std::size_t hi = (next == npos ? m_rank.size() : next) + m_leaves;
    std::int32_t min_a = kAbsent;
    std::int32_t min_b = kAbsent;
    for (; lo < hi; lo /= 2, hi /= 2) {
        if (lo & 1U) {
            min_a = std::min(min_a, m_min_a[lo]);
            min_b = std::min(min_b, m_min_b[lo]);
            ++lo;
        }
        if (hi & 1U) {
            --hi;
            min_a = std::min(min_a, m_min_a[hi]);
            min_b = std::min(min_b, m_min_b[hi]);
        }
    }
    return {min_a, min_b};
}

// Removes the group's bookkeeping but not its suffixes; the caller attaches any that remain to
// another group and refreshes that one.
void PrefixGroups::drop_group(std::size_t start) {
    if (m_key[start] != kNone)
        m_qualifying.erase(static_cast<std::size_t>(m_key[start]));
    m_key[start] = kNone;
    m_starts.erase(start);
}

void PrefixGroups::set_leaf(std::size_t u, bool present) {
    const auto s = static_cast<std::size_t>(m_slot[u]);
    std::size_t node = u + m_leaves;
    if (!present) {
        m_min_a[node] = m_min_b[node] = kAbsent;
    } else if (s < m_a_count) {
        m_min_a[node] = static_cast<std::int32_t>(s);
    } else {
        m_min_b[node] = static_cast<std::int32_t>(s - m_a_count);
    }
    for (node /= 2; node > 0; node /= 2) {
        const std::int32_t min_a = std::min(m_min_a[2 * node], m_min_a[2 * node + 1]);
        const std::int32_t min_b = std::min(m_min_b[2 * node], m_min_b[2 * node + 1]);
        // Ancestors depend on this node alone for the change, so unchanged minima here end the
        // climb.
        if (min_a == m_min_a[node] && min_b == m_min_b[node])
            return;
        m_min_a[node] = min_a;
        m_min_b[node] = min_b;
    }
}

} // namespace qiravox
