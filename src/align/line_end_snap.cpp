/*
 * Scores each unit in a window around the target index by the pause that follows it, less a
 * penalty for distance, and returns the best one. The window is cut to the caller's bounds and to
 * the units before any unit is read.
 */
#include "align/line_end_snap.h"

#include <algorithm>
#include <cmath>

namespace qiravox {

namespace {

constexpr double kPauseWeight = 8.0;
constexpr double kDistanceWeight = 0.22;

double boundary_gap_after(const std::vector<CharUnit>& units, std::size_t i) {
    const double gap_after =
        i + 1 < units.size() ? std::max(0.0, units[i + 1].start - units[i].end) : 0.0;
    // The word-level gap counts too, so the last unit, which has no successor to compare with, can
    // still show a pause. Overlaps count as 0.
    const double word_gap_after = std::max(0.0, units[i].next_word_start - units[i].word_end);
    return std::max(gap_after, word_gap_after);
}

} // namespace

std::ptrdiff_t _snap_line_end_by_pause(const std::vector<CharUnit>& char_units,
                                       std::ptrdiff_t start_idx, std::ptrdiff_t target_end_idx,
                                       std::ptrdiff_t next_start_bound,
                                       std::ptrdiff_t search_radius) {
    if (char_units.empty())
        return target_end_idx;
    // The window never leaves the units, whatever bounds a caller passes.
    const auto last = static_cast<std::ptrdiff_t>(char_units.size()) - 1;
    const std::ptrdiff_t lo =
        std::max({start_idx, target_end_idx - search_radius, std::ptrdiff_t{0}});
    const std::ptrdiff_t hi =
        std::min({next_start_bound - 1, target_end_idx + search_radius, last});
    // With an empty window the target is only bounded, and `start_idx` wins if the bounds
    // conflict.
    if (lo > hi)
        return std::max(start_idx, std::min(next_start_bound - 1, target_end_idx));
    const double target_mid = static_cast<double>(target_end_idx) + 0.5;
    double best_score = -1e18;
    std::ptrdiff_t best = lo;
    for (std::ptrdiff_t i = lo; i <= hi; ++i) {
        const double gap = boundary_gap_after(char_units, static_cast<std::size_t>(i));
        const double distance = std::abs((static_cast<double>(i) + 0.5) - target_mid);
        // A 0.1 s pause is worth 0.8, so it beats a pauseless target 3 units away (cost 0.66) but
        // not 4 away (0.88).
        const double score = gap * kPauseWeight - distance * kDistanceWeight;
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

} // namespace qiravox
