/*
 * Turns transcript lines into timed entries by matching their characters against the recognised
 * ones. Words become char units, the lines are normalised and joined into one target text, and
 * _build_target_to_asr_map gives each target character a unit index. Every line then reads its
 * first and last index from that map, has its end snapped to a pause, and is timed by a LineTimer.
 * The lines must be walked in order, because both the cursor into the joined text and the timer
 * carry over from line to line.
 */
#include "align/anchor_alignment.h"

#include "align/line_end_snap.h"
#include "align/line_timing.h"
#include "align/matching/sequence_matcher.h"
#include "align/rounding.h"
#include "common/stop_ticker.h"
#include "subtitles/char_units.h"

#include <algorithm>
#include <new>

namespace qiravox {

namespace {

constexpr double kLeastSimilarity = 0.55;
constexpr std::ptrdiff_t kMinSearchRadius = 2;
constexpr std::ptrdiff_t kMaxSearchRadius = 10;
constexpr char kAnchorLog[] = "[INFO] 已使用锚点对齐：TXT 与 ASR 字级序列吸附后生成时间轴。";

constexpr std::ptrdiff_t kUnmatched = -1;

// One character per unit, so a position in this text is also an index into the units.
std::u32string asr_text(const std::vector<CharUnit>& units) {
    std::u32string text;
    text.reserve(units.size());
    for (const CharUnit& u : units)
        text.push_back(u.ch);
    return text;
}

// Fills the positions between and around the matched ones, then makes the
// map non-decreasing inside 0 ... n - 1.
void fill_unmatched(std::vector<std::ptrdiff_t>& map, std::ptrdiff_t n) {
    // At least one entry must be matched, or the search for `first` would run off the end. The
    // similarity threshold ensures this, since no match at all gives 0.
    const auto size = static_cast<std::ptrdiff_t>(map.size());
    std::ptrdiff_t first = 0;
    while (map[first] == kUnmatched)
        ++first;
    // Before the first match the indexes count down by one: with map[2] = 5, positions 1 and 0 get
    // 4 and 3, never below 0.
    for (std::ptrdiff_t i = first - 1; i >= 0; --i)
        map[i] = std::max<std::ptrdiff_t>(0, map[first] - (first - i));
    std::ptrdiff_t p = first;
    for (std::ptrdiff_t q = first + 1; q < size; ++q) {
        if (map[q] == kUnmatched)
            continue;
        const std::ptrdiff_t vp = map[p];
        const std::ptrdiff_t vq = map[q];
        // Linear interpolation between two matches: from index 4 at p = 2 to index 10 at q = 5,
        // positions 3 and 4 get 6 and 8. Adjacent matches leave nothing to fill.
        for (std::ptrdiff_t s = 1; s < q - p; ++s) {
            const double fraction = static_cast<double>(s) / static_cast<double>(q - p);
            const std::ptrdiff_t v = vp + round_half_even(static_cast<double>(vq - vp) * fraction);
            map[p + s] = std::clamp(v, std::min(vp, vq), std::max(vp, vq));
        }
        p = q;
    }
    for (std::ptrdiff_t i = p + 1; i < size; ++i)
        map[i] = std::min(n - 1, map[p] + (i - p));
    for (std::ptrdiff_t& v : map)
        v = std::clamp<std::ptrdiff_t>(v, 0, n - 1);
    // The running maximum keeps a later character from mapping before an earlier one, which the
    // line ranges rely on.
    for (std::ptrdiff_t i = 1; i < size; ++i)
        map[i] = std::max(map[i], map[i - 1]);
}

} // namespace

std::optional<std::vector<std::ptrdiff_t>>
_build_target_to_asr_map(const std::vector<std::u32string>& normalized_lines,
                         const std::vector<CharUnit>& char_units, const std::stop_token& stop) {
    std::u32string target;
    for (const std::u32string& line : normalized_lines)
        target += line;
    const std::u32string asr = asr_text(char_units);
    if (target.empty() || asr.empty())
        return std::nullopt;
    std::vector<MatchBlock> blocks;
    // Running out of memory counts as "no alignment"; other exceptions, such as the one for a
    // requested stop, pass through to the caller.
    try {
        blocks = find_matching_blocks(target, asr, stop);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::size_t matched = 0;
    for (const MatchBlock& m : blocks)
        matched += m.size;
    // With 10 target and 12 recognised characters, 6 matches give 12 / 22 = 0.545 and are refused,
    // while 7 give 0.636 and pass.
    const double similarity =
        2.0 * static_cast<double>(matched) / static_cast<double>(target.size() + asr.size());
    if (similarity < kLeastSimilarity)
        return std::nullopt;
    std::vector<std::ptrdiff_t> map(target.size(), kUnmatched);
    for (const MatchBlock& m : blocks) {
        for (std::size_t t = 0; t < m.size; ++t)
            map[m.a + t] = static_cast<std::ptrdiff_t>(m.b + t);
    }
    fill_unmatched(map, static_cast<std::ptrdiff_t>(asr.size()));
    return map;
}

std::optional<std::vector<TimedText>> _entries_from_anchor_alignment(
    const std::vector<WordItem>& word_items, const std::vector<std::string>& lines, double duration,
    int min_sub_ms, const AlignLogFn& log_fn, const std::stop_token& stop) {
    if (lines.empty())
        return std::nullopt;
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(word_items, stop);
    if (units.empty())
        return std::nullopt;
    StopTicker ticker(stop);
    std::vector<std::u32string> normalized;
    normalized.reserve(lines.size());
    for (const std::string& line : lines) {
        normalized.push_back(_normalize_align_text(std::string_view(line)));
        ticker.step();
    }
    const auto map = _build_target_to_asr_map(normalized, units, stop);
    if (!map)
        return std::nullopt;

    const auto n = static_cast<std::ptrdiff_t>(units.size());
    const auto target_len = static_cast<std::ptrdiff_t>(map->size());
    const auto line_count = static_cast<std::ptrdiff_t>(lines.size());
    LineTimer timer(units, duration, min_sub_ms);
    std::vector<TimedText> entries;
    entries.reserve(lines.size());
    // Position of the current line's first character in the joined target. Lines of 3, 0 and 4
    // characters start at 0, 3 and 3.
    std::ptrdiff_t cursor = 0;
    for (std::ptrdiff_t i = 0; i < line_count; ++i) {
        const auto k = static_cast<std::ptrdiff_t>(normalized[i].size());
        std::ptrdiff_t start_idx = 0;
        std::ptrdiff_t end_idx = 0;
        if (k > 0) {
            start_idx = (*map)[cursor];
            end_idx = (*map)[cursor + k - 1];
        } else {
            // A line of punctuation only is placed by its rank among the lines.
            const double rank = static_cast<double>(i) /
                                static_cast<double>(std::max<std::ptrdiff_t>(1, line_count - 1));
            start_idx = end_idx = round_half_even(rank * static_cast<double>(n - 1));
        }
        start_idx = std::clamp<std::ptrdiff_t>(start_idx, 0, n - 1);
        end_idx = std::clamp<std::ptrdiff_t>(end_idx, start_idx, n - 1);
        // When only lines without characters remain, cursor + k equals target_len, so the lookup
        // is held to the last character.
        const std::ptrdiff_t next_start_idx =
            i + 1 < line_count ? (*map)[std::min(target_len - 1, cursor + k)] : n;
        // An exclusive bound: the line may end on the next line's first unit but not after it. If
        // the next line starts at unit 20, the bound is 21. Keeping it above `start_idx` leaves
        // the line at least one unit.
        const std::ptrdiff_t next_start_bound =
            std::max(start_idx + 1, std::min(n, next_start_idx + 1));
        // A third of the line's length, within 2 ... 10: 12 characters search 4 units either way,
        // 3 characters search 2, and 60 search 10.
        const std::ptrdiff_t radius =
            std::clamp(std::max<std::ptrdiff_t>(1, k) / 3, kMinSearchRadius, kMaxSearchRadius);
        const std::ptrdiff_t snapped =
            _snap_line_end_by_pause(units, start_idx, end_idx, next_start_bound, radius);
        entries.push_back(timer.next(start_idx, snapped, lines[i]));
        cursor += k;
        ticker.step();
    }
    if (log_fn)
        log_fn(kAnchorLog);
    return entries;
}

} // namespace qiravox
