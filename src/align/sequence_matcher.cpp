#include "align/sequence_matcher.h"

#include "align/longest_match_automaton.h"
#include "align/longest_match_scan.h"

#include <algorithm>
#include <optional>

namespace qiravox {

namespace {

// Below this many cells a box is scanned row by row: building an automaton
// costs more than visiting every pair of a small box.
constexpr std::size_t kScanCellLimit = 4096;

class LongestMatchFinder {
  public:
    LongestMatchFinder(std::u32string_view a, std::u32string_view b, LongestMatchMethod method)
        : m_a(a), m_b(b), m_method(method) {}

    MatchBlock find(const MatchBox& box) {
        const std::size_t cells = (box.ahi - box.alo) * (box.bhi - box.blo);
        const bool scan = m_method == LongestMatchMethod::row_scan ||
                          (m_method == LongestMatchMethod::automatic && cells <= kScanCellLimit);
        if (scan) {
            if (!m_scan)
                m_scan.emplace(m_a, m_b);
            return m_scan->find(box);
        }
        if (!m_automaton)
            m_automaton.emplace(m_a, m_b);
        return m_automaton->find(box);
    }

  private:
    std::u32string_view m_a;
    std::u32string_view m_b;
    LongestMatchMethod m_method;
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
