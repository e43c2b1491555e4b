#include "align/span_allocation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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

// Joins spans in one pass from the first, at most `budget` times: a span
// joins the group before it when its start minus the group's latest end is
// at most `limit` (below it when `strict`). A group keeps the start of its
// first span and the latest end of all. Those gaps are exactly the ones that
// repeated joining of the smallest gap sees, since a join changes only the
// gap after it, and a pass only moves forward.
void join_close_spans(const std::vector<SpeechSegment>& spans, double limit, bool strict,
                      std::size_t budget, std::vector<SpeechSegment>& out) {
    out.clear();
    for (const SpeechSegment& span : spans) {
        if (!out.empty() && budget > 0) {
            const double gap = span.start - out.back().end;
            if (strict ? gap < limit : gap <= limit) {
                out.back().end = std::max(out.back().end, span.end);
                --budget;
                continue;
            }
        }
        out.push_back(span);
    }
}

// Doubles as unsigned integers in the same order, for bisection over every
// double between two bounds in 64 steps.
std::uint64_t order_key(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double from_order_key(std::uint64_t key) {
    return std::bit_cast<double>(key >> 63 ? key & ~(std::uint64_t{1} << 63) : ~key);
}

} // namespace

std::vector<SpeechSegment> merge_segments_to_n(const std::vector<SpeechSegment>& segs,
                                               std::size_t n) {
    const std::size_t kept = std::max<std::size_t>(n, 1);
    if (segs.size() <= kept)
        return segs;
    const std::size_t joins = segs.size() - kept;
    // Joining the smallest gap first makes the joins up to any gap a single
    // pass; bisection finds the gap of the last join.
    std::vector<SpeechSegment> out;
    std::uint64_t lo = order_key(-std::numeric_limits<double>::infinity());
    std::uint64_t hi = order_key(std::numeric_limits<double>::infinity());
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        join_close_spans(segs, from_order_key(mid), false, joins, out);
        if (segs.size() - out.size() >= joins)
            hi = mid;
        else
            lo = mid + 1;
    }
    const double last_gap = from_order_key(lo);
    // Every gap below the last one is joined; of those equal to it, the
    // earliest until the count is reached.
    std::vector<SpeechSegment> below;
    join_close_spans(segs, last_gap, true, joins, below);
    join_close_spans(below, last_gap, false, joins - (segs.size() - below.size()), out);
    return out;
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
