/*
 * Runs the alignment on 400 seeded random cases per test and checks what has to hold for any input
 * instead of exact results: indexes that stay in range and don't fall, and entries that keep their
 * text, order and bounds. RandomCase supplies the words, lines derived from what they say, and a
 * duration. A case without a result is passed over, so the tests count those that gave one and
 * require a minimum; otherwise they could pass having checked nothing.
 */
#include "align/anchor_alignment.h"
#include "align/weighted_allocation.h"
#include "common/text_util.h"
#include "subtitles/char_units.h"

#include <gtest/gtest.h>
#include <random>

namespace qiravox {
namespace {

// Random recognitions and transcripts over a small alphabet, so that texts
// share enough to align some of the time and differ too much the rest.
class RandomCase {
  public:
    explicit RandomCase(unsigned seed) : m_rng(seed) {
        double t = 0.0;
        const int word_count = pick(1, 40);
        for (int w = 0; w < word_count; ++w) {
            // About one word in four may follow a pause, and about one in ten has zero length.
            t += pick(0, 3) == 0 ? real(0.0, 1.5) : 0.0;
            const double length = pick(0, 9) == 0 ? 0.0 : real(0.05, 0.8);
            std::string text;
            for (int k = pick(1, 3); k > 0; --k)
                text += character();
            words.push_back({t, t + length, text});
            t += length;
        }
        // In about a quarter of the cases the duration falls within the words, so times have to be
        // cut to it.
        duration = pick(0, 3) == 0 ? real(0.0, t) : t + real(0.0, 4.0);
        // Needs the finished words. The script drops about a tenth of their characters and adds
        // about as many.
        const std::u32string spoken = asr_text();
        std::u32string script;
        for (char32_t c : spoken) {
            if (pick(0, 9) > 0)
                script.push_back(c);
            if (pick(0, 9) == 0)
                script += utf8_decode(character());
        }
        // No word contains z, so about one script in five has nothing to match.
        if (pick(0, 4) == 0)
            script = utf8_decode(std::string(pick(1, 30), 'z'));
        for (std::size_t begin = 0; begin < script.size();) {
            const std::size_t len = static_cast<std::size_t>(pick(1, 8));
            std::string line = utf8_encode(script.substr(begin, len));
            if (pick(0, 7) == 0)
                line += "，";
            lines.push_back(line);
            if (pick(0, 9) == 0)
                lines.push_back("——");
            begin += len;
        }
        // The script may come out empty, for instance when the words yield no characters; the
        // tests still need a line.
        if (lines.empty())
            lines.push_back("空");
    }

    // Uses the expansion the alignment itself works on, so the script starts from the very
    // characters it will be compared with.
    std::u32string asr_text() const {
        std::u32string text;
        for (const CharUnit& u : _expand_word_items_to_char_units(words))
            text.push_back(u.ch);
        return text;
    }

    std::vector<WordItem> words;
    std::vector<std::string> lines;
    double duration = 0.0;

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(m_rng); }
    double real(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(m_rng); }
    std::string character() {
        static const char* const kChars[] = {"我", "们", "的", "是", "在", "了", "，", "。", "a"};
        return kChars[pick(0, 8)];
    }

    std::mt19937 m_rng;
};

TEST(AlignmentProperties, MapIsMonotoneAndInRange) {
    int maps = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        const RandomCase c(seed);
        const std::vector<CharUnit> units = _expand_word_items_to_char_units(c.words);
        std::vector<std::u32string> normalized;
        for (const std::string& line : c.lines)
            normalized.push_back(_normalize_align_text(std::string_view(line)));
        const auto map = _build_target_to_asr_map(normalized, units);
        if (!map)
            continue;
        ++maps;
        const auto n = static_cast<std::ptrdiff_t>(units.size());
        for (std::size_t i = 0; i < map->size(); ++i) {
            ASSERT_GE((*map)[i], 0);
            ASSERT_LT((*map)[i], n);
            if (i > 0) {
                // Equal neighbours are allowed: several characters may share one unit when the
                // script is the longer text.
                ASSERT_GE((*map)[i], (*map)[i - 1]);
            }
        }
    }
    EXPECT_GT(maps, 50);
}

TEST(AlignmentProperties, WordRouteTimesEveryLineInOrderWithoutOverlap) {
    int anchored = 0;
    int weighted = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        const RandomCase c(seed);
        // Anchor alignment logs when it succeeds, so entries with a log line count as anchored and
        // silent ones as weighted.
        bool logged = false;
        const auto entries = _entries_from_word_timestamps(
            c.words, c.lines, c.duration, 260, [&](const std::string&) { logged = true; });
        if (!entries)
            continue;
        ++(logged ? anchored : weighted);
        ASSERT_EQ(entries->size(), c.lines.size());
        double prev_end = 0.0;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const TimedText& e = (*entries)[i];
            EXPECT_EQ(e.text, c.lines[i]);
            EXPECT_GE(e.start, prev_end);
            EXPECT_GE(e.end, e.start);
            EXPECT_LE(e.end, c.duration);
            EXPECT_GE(e.start, 0.0);
            prev_end = e.end;
        }
    }
    EXPECT_GT(anchored, 20);
    EXPECT_GT(weighted, 20);
}

} // namespace
} // namespace qiravox
