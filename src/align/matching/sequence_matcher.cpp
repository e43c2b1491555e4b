#include "align/matching/sequence_matcher.h"

#include "align/matching/pair_suffix_index.h"
#include "align/matching/prefix_groups.h"
#include "common/stop.h"

#include <algorithm>

namespace qiravox {

namespace {

std::size_t box_size(const MatchBox& box) {
    return (box.ahi - box.alo) + (box.bhi - box.blo);
}

bool is_box(const MatchBox& box) {
    return box.alo < box.ahi && box.blo < box.bhi;
}

} // namespace

std::vector<MatchBlock> find_matching_blocks(std::u32string_view a, std::u32string_view b,
                                             const std::stop_token& stop) {
    std::vector<MatchBlock> blocks;
    if (a.empty() || b.empty())
        return blocks;
    const PairSuffixIndex index(a, b, stop);
    // A box waiting for its own PrefixGroups, with the length of the run
    // beside it, which bounds its own longest run.
    struct Pending {
        MatchBox box;
        std::size_t bound;
    };
    if (index.longest_common_run() == 0)
        return blocks;
    std::vector<Pending> pending{{{0, a.size(), 0, b.size()}, index.longest_common_run()}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        throw_if_stopped(stop);
        PrefixGroups groups(index, next.box, next.bound, stop);
        MatchBox box = next.box;
        for (;;) {
            const MatchBlock m = groups.longest();
            if (m.size == 0)
                break;
            blocks.push_back(m);
            // The instance follows the larger box beside the run; the
            // smaller waits. Each character thus joins a new instance only
            // when its box at least halves.
            const MatchBox left{box.alo, m.a, box.blo, m.b};
            const MatchBox right{m.a + m.size, box.ahi, m.b + m.size, box.bhi};
            const bool follow_left =
                is_box(left) && (!is_box(right) || box_size(left) > box_size(right));
            const MatchBox& followed = follow_left ? left : right;
            const MatchBox& other = follow_left ? right : left;
            if (!is_box(followed))
                break;
            if (is_box(other))
                pending.push_back({other, m.size});
            groups.narrow(followed);
            box = followed;
        }
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const MatchBlock& x, const MatchBlock& y) { return x.a < y.a; });
    return blocks;
}

} // namespace qiravox
