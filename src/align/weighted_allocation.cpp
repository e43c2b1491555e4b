#include "align/weighted_allocation.h"

#include "align/anchor_alignment.h"
#include "align/char_units.h"
#include "align/line_timing.h"
#include "align/rounding.h"
#include "align/stop_ticker.h"
#include "common/text_util.h"

#include <algorithm>
#include <array>

namespace qiravox {

namespace {

inline constexpr std::array<char32_t, 12> kSentenceMarks = {
    U'\uFF0C', U'\u3002', U'\uFF01', U'\uFF1F', U'\uFF1B', U'\uFF1A',
    U',',      U'.',      U'!',      U'?',      U';',      U':',
};
constexpr double kShortFactor = 0.78;
constexpr double kMediumFactor = 0.9;
constexpr double kMarkFactor = 1.08;
constexpr double kLeastBias = 0.6;
constexpr double kMostBias = 1.25;
constexpr double kLeastWeight = 0.000001;
constexpr std::ptrdiff_t kMinSearchRadius = 2;
constexpr std::ptrdiff_t kMaxSearchRadius = 12;

bool has_sentence_mark(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        return std::find(kSentenceMarks.begin(), kSentenceMarks.end(), c) != kSentenceMarks.end();
    });
}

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
        std::ptrdiff_t end = total_units - 1;
        if (remaining_lines > 1) {
            const double share = weights[i] / std::max(kLeastWeight, remaining_weight);
            const std::ptrdiff_t raw_chars =
                round_half_even(share * static_cast<double>(remaining_chars));
            const std::ptrdiff_t max_allowed = remaining_chars - (remaining_lines - 1);
            const std::ptrdiff_t alloc = std::max<std::ptrdiff_t>(
                1, std::min(max_allowed, std::max<std::ptrdiff_t>(1, raw_chars)));
            const std::ptrdiff_t snapped = _snap_line_end_by_pause(
                units, cursor, cursor + alloc - 1, total_units - (remaining_lines - 1) + 1,
                std::clamp(alloc / 3, kMinSearchRadius, kMaxSearchRadius));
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

double _punctuation_bias(std::string_view text) {
    const std::u32string trimmed = trim(std::u32string_view(utf8_decode(text)));
    const std::size_t length = trimmed.size();
    if (length == 0)
        return 1.0;
    const bool marked = has_sentence_mark(trimmed);
    double bias = 1.0;
    if (length <= 2)
        bias = marked ? kShortFactor * kMarkFactor : kShortFactor;
    else if (length <= 4)
        bias = marked ? kMediumFactor * kMarkFactor : kMediumFactor;
    else
        bias = marked ? kMarkFactor : 1.0;
    return std::clamp(bias, kLeastBias, kMostBias);
}

double line_weight(std::string_view line) {
    const auto length = _normalize_align_text(line).size();
    return static_cast<double>(std::max<std::size_t>(1, length)) * _punctuation_bias(line);
}

std::optional<std::vector<TimedText>> _entries_from_word_timestamps(
    const std::vector<WordItem>& word_items, const std::vector<std::string>& lines, double duration,
    int min_sub_ms, const AlignLogFn& log_fn, const std::stop_token& stop) {
    if (lines.empty())
        return std::nullopt;
    if (auto anchored =
            _entries_from_anchor_alignment(word_items, lines, duration, min_sub_ms, log_fn, stop))
        return anchored;
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(word_items, stop);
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
