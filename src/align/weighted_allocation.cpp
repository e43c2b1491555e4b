/*
 * Gives each line a consecutive run of recognised characters and times that run. The result of
 * anchor alignment is returned as it is when there is one; otherwise the word items are expanded
 * to character units, allocate_line_ends picks the last unit of each line, and LineTimer makes an
 * entry from each run in line order. One StopTicker is stepped through both the allocation and the
 * timing loop.
 */
#include "align/weighted_allocation.h"

#include "align/anchor_alignment.h"
#include "align/line_end_snap.h"
#include "align/line_timing.h"
#include "align/rounding.h"
#include "common/stop_ticker.h"
#include "subtitles/char_units.h"
#include "subtitles/line_weight.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double kLeastWeight = 0.000001;
constexpr std::ptrdiff_t kMinSearchRadius = 2;
constexpr std::ptrdiff_t kMaxSearchRadius = 12;

// The index of the last unit of every line; each line gets at least one unit
// and together they cover all units.
std::vector<std::ptrdiff_t> allocate_line_ends(const std::vector<CharUnit>& units,
                                               const std::vector<std::string>& lines,
                                               StopTicker& ticker) {
    std::vector<double> weights;
    weights.reserve(lines.size());
    double remaining_weight = 0.0;
    for (const std::string& line : lines) {
        weights.push_back(line_weight(line));
        remaining_weight += weights.back();
        ticker.step();
    }
    const auto total_units = static_cast<std::ptrdiff_t>(units.size());
    const auto line_count = static_cast<std::ptrdiff_t>(lines.size());
    std::vector<std::ptrdiff_t> ends;
    ends.reserve(lines.size());
    std::ptrdiff_t cursor = 0;
    std::ptrdiff_t remaining_chars = total_units;
    for (std::ptrdiff_t i = 0; i < line_count; ++i) {
        const std::ptrdiff_t remaining_lines = line_count - i;
        // The last line takes whatever is left, whatever its weight, so no unit stays unassigned.
        std::ptrdiff_t end = total_units - 1;
        if (remaining_lines > 1) {
            // The share is of what remains, so a moved end is made up by later lines: with weights
            // 2, 1, 1 and 12 units the first line aims for 6, and if its end snaps to give it 8,
            // the second gets half of the other 4. The floor prevents a division by zero when the
            // remaining weights are zero.
            const double share = weights[i] / std::max(kLeastWeight, remaining_weight);
            const std::ptrdiff_t raw_chars =
                round_half_even(share * static_cast<double>(remaining_chars));
            const std::ptrdiff_t max_allowed = remaining_chars - (remaining_lines - 1);
            const std::ptrdiff_t alloc = std::max<std::ptrdiff_t>(
                1, std::min(max_allowed, std::max<std::ptrdiff_t>(1, raw_chars)));
            // The search radius is a third of the allocation within 2 to 12: 6 units give 2, 30
            // give 10, 60 give 12.
            const std::ptrdiff_t snapped = _snap_line_end_by_pause(
                units, cursor, cursor + alloc - 1, total_units - (remaining_lines - 1) + 1,
                std::clamp(alloc / 3, kMinSearchRadius, kMaxSearchRadius));
            // Leaves one unit for each later line: with 12 units and 3 lines left, the end is at
            // most index 9. This also keeps the upper bound from falling below the next cursor.
            end = std::clamp(snapped, cursor, total_units - remaining_lines);
        }
        ends.push_back(end);
        remaining_chars -= end - cursor + 1;
        remaining_weight -= weights[i];
        cursor = end + 1;
        ticker.step();
    }
    return ends;
}

} // namespace

std::optional<std::vector<TimedText>> _entries_from_word_timestamps(
    const std::vector<WordItem>& word_items, const std::vector<std::string>& lines, double duration,
    int min_sub_ms, const AlignLogFn& log_fn, const std::stop_token& stop) {
    if (lines.empty())
        return std::nullopt;
    if (auto anchored =
            _entries_from_anchor_alignment(word_items, lines, duration, min_sub_ms, log_fn, stop))
        return anchored;
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(word_items, stop);
    // allocate_line_ends relies on this: with fewer units than lines its clamp bounds would cross.
    if (units.size() < lines.size())
        return std::nullopt;
    StopTicker ticker(stop);
    const std::vector<std::ptrdiff_t> ends = allocate_line_ends(units, lines, ticker);
    LineTimer timer(units, duration, min_sub_ms);
    std::vector<TimedText> entries;
    entries.reserve(lines.size());
    std::ptrdiff_t first = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entries.push_back(timer.next(first, ends[i], lines[i]));
        first = ends[i] + 1;
        ticker.step();
    }
    return entries;
}

} // namespace qiravox
