#include "align/line_end_snap.h"
#include "subtitles/char_units.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// One-character words 今 天 天 气 很 好 with a 0.5 s pause after 气.
std::vector<CharUnit> pause_units() {
    return _expand_word_items_to_char_units({{0.0, 0.25, "今"},
                                             {0.25, 0.5, "天"},
                                             {0.5, 0.75, "天"},
                                             {0.75, 1.0, "气"},
                                             {1.5, 1.75, "很"},
                                             {1.75, 2.0, "好"}});
}

TEST(SnapLineEnd, PrefersNearbyPauseAndLowestIndexOnTies) {
    struct Case {
        const char* name;
        std::vector<CharUnit> units;
        std::ptrdiff_t start, target, bound, radius;
        std::ptrdiff_t expected;
    };
    const std::vector<CharUnit> even = _expand_word_items_to_char_units({{0.0, 1.0, "一二三四"}});
    const Case cases[] = {
        {"pause two before the target wins", pause_units(), 0, 4, 6, 2, 3},
        {"pause outside the radius loses", pause_units(), 0, 5, 6, 1, 5},
        {"window cut at the start index", pause_units(), 4, 4, 6, 3, 4},
        {"window cut at the next line's bound", pause_units(), 0, 1, 3, 5, 1},
        {"empty window falls back to the bounded target", pause_units(), 4, 2, 6, 0, 4},
        {"empty window below the bound", pause_units(), 0, 5, 3, 0, 2},
        {"no pause keeps the target", even, 0, 2, 4, 2, 2},
        {"no units returns the target unchanged", {}, 0, 7, 3, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_snap_line_end_by_pause(c.units, c.start, c.target, c.bound, c.radius),
                  c.expected);
    }
}

TEST(SnapLineEnd, EqualScoresGoToTheLowestIndex) {
    // Units 0 and 2 lie one step either side of target 1 and both have a
    // 0.125 s pause after them, so they score the same; 1 has none.
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(
        {{0.0, 0.25, "a"}, {0.375, 0.625, "b"}, {0.625, 0.875, "c"}, {1.0, 1.25, "d"}});
    EXPECT_EQ(_snap_line_end_by_pause(units, 0, 1, 4, 2), 0);
}

} // namespace
} // namespace qiravox
