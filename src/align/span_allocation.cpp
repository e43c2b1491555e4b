#include "align/span_allocation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qiravox {

namespace {

constexpr double kLeastSpanDuration = 0.01;

std::size_t sum_of(const std::vector<std::size_t>& counts) {
    return std::accumulate(counts.begin(), counts.end(), std::size_t{0});
}

// Span indices ordered by remainder (largest first when `descending`), equal
// remainders in ascending index order.
std::vector<std::size_t> order_by_remainder(const std::vector<double>& remainders,
                                            bool descending) {
    std::vector<std::size_t> order(remainders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return descending ? remainders[x] > remainders[y] : remainders[x] < remainders[y];
    });
    return order;
}

} // namespace

std::vector<SpeechSegment> merge_segments_to_n(const std::vector<SpeechSegment>& segs,
                                               std::size_t n) {
    std::vector<SpeechSegment> merged = segs;
    while (merged.size() > n && merged.size() >= 2) {
        std::size_t best = 0;
        double best_gap = merged[1].start - merged[0].end;
        for (std::size_t k = 1; k + 1 < merged.size(); ++k) {
            const double gap = merged[k + 1].start - merged[k].end;
            if (gap < best_gap) {
                best_gap = gap;
                best = k;
            }
        }
        merged[best].end = merged[best + 1].end;
        merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return merged;
}

std::vector<std::size_t> _allocate_counts_by_duration(const std::vector<SpeechSegment>& segs,
                                                      std::size_t n_lines) {
    if (segs.empty())
        return {};
    std::vector<double> durations;
    double total = 0.0;
    for (const SpeechSegment& s : segs) {
        durations.push_back(std::max(kLeastSpanDuration, s.end - s.start));
        total += durations.back();
    }
    std::vector<std::size_t> counts;
    std::vector<double> remainders;
    for (const double d : durations) {
        const double quota = static_cast<double>(n_lines) * (d / total);
        const double floor = std::floor(quota);
        counts.push_back(std::max<std::size_t>(1, static_cast<std::size_t>(floor)));
        remainders.push_back(quota - floor);
    }
    const std::size_t sum = sum_of(counts);
    if (sum < n_lines) {
        const std::vector<std::size_t> order = order_by_remainder(remainders, true);
        for (std::size_t k = 0; k < std::min(n_lines - sum, order.size()); ++k)
            ++counts[order[k]];
    } else if (sum > n_lines) {
        std::size_t excess = sum - n_lines;
        for (const std::size_t idx : order_by_remainder(remainders, false)) {
            if (excess == 0)
                break;
            if (counts[idx] > 1) {
                --counts[idx];
                --excess;
            }
        }
    }
    const auto settled = static_cast<std::ptrdiff_t>(sum_of(counts));
    if (settled != static_cast<std::ptrdiff_t>(n_lines)) {
        // The last span takes the difference but keeps at least one line.
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(counts.back()) +
                                    (static_cast<std::ptrdiff_t>(n_lines) - settled);
        counts.back() = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, last));
    }
    return counts;
}

std::vector<std::vector<std::string>>
_allocate_lines_by_counts(const std::vector<std::string>& lines,
                          const std::vector<std::size_t>& counts) {
    std::vector<std::vector<std::string>> groups;
    groups.reserve(counts.size());
    std::size_t next = 0;
    for (const std::size_t count : counts) {
        const std::size_t end = std::min(lines.size(), next + count);
        groups.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(next),
                            lines.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
    return groups;
}

} // namespace qiravox
