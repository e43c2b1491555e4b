#include "align/sequence_matcher.h"

#include "align/longest_match_automaton.h"
#include "align/longest_match_scan.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace qiravox {

namespace {

// One step of the row scan (one occurrence visited) costs about a tenth of
// one character of an automaton built and walked.
constexpr double kAutomatonCostPerChar = 10.0;

// Finds each box's longest run the cheaper way. The row scan visits every
// occurrence of a's characters inside b's part of the box: cheap for small
// boxes and rare characters, quadratic for large boxes of frequent ones. The
// automaton is linear in the box with a larger constant. The scan's cost is
// estimated from the characters' occurrence counts in the whole of b, scaled
// to the box's share of b.
class LongestMatchFinder {
  public:
    LongestMatchFinder(std::u32string_view a, std::u32string_view b, LongestMatchMethod method)
        : m_a(a), m_b(b), m_method(method) {
        if (method != LongestMatchMethod::automatic)
            return;
        std::unordered_map<char32_t, double> counts;
        for (const char32_t c : b)
            counts[c] += 1.0;
        m_occurrence_prefix.reserve(a.size() + 1);
        m_occurrence_prefix.push_back(0.0);
        for (const char32_t c : a) {
            const auto found = counts.find(c);
            m_occurrence_prefix.push_back(m_occurrence_prefix.back() +
                                          (found == counts.end() ? 0.0 : found->second));
        }
    }

    MatchBlock find(const MatchBox& box) {
        if (use_scan(box)) {
            if (!m_scan)
                m_scan.emplace(m_a, m_b);
            return m_scan->find(box);
        }
        if (!m_automaton)
            m_automaton.emplace(m_a, m_b);
        return m_automaton->find(box);
    }

  private:
    bool use_scan(const MatchBox& box) const {
        if (m_method != LongestMatchMethod::automatic)
            return m_method == LongestMatchMethod::row_scan;
        const auto a_len = static_cast<double>(box.ahi - box.alo);
        const auto b_len = static_cast<double>(box.bhi - box.blo);
        const double occurrences = m_occurrence_prefix[box.ahi] - m_occurrence_prefix[box.alo];
        const double scan_cost = a_len + occurrences * (b_len / static_cast<double>(m_b.size()));
        return scan_cost <= kAutomatonCostPerChar * (a_len + b_len);
    }

    std::u32string_view m_a;
    std::u32string_view m_b;
    LongestMatchMethod m_method;
    std::vector<double> m_occurrence_prefix;   // occurrences in b of a[0 .. i), summed
    std::optional<RowScanLongestMatch> m_scan; // each built on first use
    std::optional<AutomatonLongestMatch> m_automaton;
};

} // namespace

std::vector<MatchBlock> find_matching_blocks(std::u32string_view a, std::u32string_view b,
                                             LongestMatchMethod method) {
    std::vector<MatchBlock> blocks;
    if (a.empty() || b.empty())
        return blocks;
    LongestMatchFinder finder(a, b, method);
    std::vector<MatchBox> pending{{0, a.size(), 0, b.size()}};
    while (!pending.empty()) {
        const MatchBox box = pending.back();
        pending.pop_back();
        const MatchBlock m = finder.find(box);
        if (m.size == 0)
            continue;
        blocks.push_back(m);
        if (box.alo < m.a && box.blo < m.b)
            pending.push_back({box.alo, m.a, box.blo, m.b});
        if (m.a + m.size < box.ahi && m.b + m.size < box.bhi)
            pending.push_back({m.a + m.size, box.ahi, m.b + m.size, box.bhi});
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const MatchBlock& x, const MatchBlock& y) { return x.a < y.a; });
    return blocks;
}

} // namespace qiravox
