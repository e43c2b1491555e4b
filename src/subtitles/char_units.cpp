/*
 * Turns recognised words into single characters with times, so that a text can be compared with
 * its words one character at a time. usable_words first drops words without duration or without
 * characters to compare, then _expand_word_items_to_char_units spreads each remaining span. Texts
 * to be compared must go through the same _normalize_align_text, or the positions no longer match.
 */
#include "subtitles/char_units.h"

#include "common/stop_ticker.h"
#include "common/text_util.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qiravox {

namespace {

// Keep the size equal to the number of entries: a size too large would add U'\0' entries, and that
// character would then be ignored as well.
inline constexpr std::array<char32_t, 33> kIgnoredPunctuation = {
    U'!',      U'"',      U'\'',     U'(',      U')',      U',',      U'-',
    U'.',      U':',      U';',      U'<',      U'>',      U'?',      U'[',
    U']',      U'\u3001', U'\u3002', U'\u300A', U'\u300B', U'\u3010', U'\u3011',
    U'\uFF01', U'\uFF08', U'\uFF09', U'\uFF0C', U'\uFF1A', U'\uFF1B', U'\uFF1F',
    U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D',
};
constexpr char32_t kEllipsis = U'\u2026';

constexpr double kLeastWordDuration = 0.000001;

bool is_ignored(char32_t c) {
    return is_space(c) || c == kEllipsis ||
           std::find(kIgnoredPunctuation.begin(), kIgnoredPunctuation.end(), c) !=
               kIgnoredPunctuation.end();
}

struct UsableWord {
    double start;
    double end;
    std::u32string chars;
};

std::vector<UsableWord> usable_words(const std::vector<WordItem>& word_items,
                                     const std::stop_token& stop) {
    std::vector<UsableWord> words;
    StopTicker ticker(stop);
    for (const WordItem& w : word_items) {
        // The stop request is checked only while words are collected; the spreading that follows
        // runs to its end.
        ticker.step();
        if (w.end <= w.start)
            continue;
        std::u32string chars = _normalize_align_text(std::string_view(w.text));
        // Dropping empty words here also keeps the division by the character count from dividing
        // by zero.
        if (!chars.empty())
            words.push_back({w.start, w.end, std::move(chars)});
    }
    return words;
}

} // namespace

std::u32string _normalize_align_text(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (!is_ignored(c))
            out.push_back(c);
    }
    return out;
}

std::u32string _normalize_align_text(std::string_view utf8_text) {
    // The decoded string is a temporary that lives until the call returns; the result owns its own
    // characters.
    return _normalize_align_text(std::u32string_view(utf8_decode(utf8_text)));
}

std::vector<CharUnit> _expand_word_items_to_char_units(const std::vector<WordItem>& word_items,
                                                       const std::stop_token& stop) {
    // Filtering comes first so that next_word_start refers to the next word that is kept, not to
    // one that yields no units.
    const std::vector<UsableWord> words = usable_words(word_items, stop);
    std::vector<CharUnit> units;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const UsableWord& word = words[w];
        const double dur = std::max(kLeastWordDuration, word.end - word.start);
        // A four-character word from 1.0 to 3.0 gets a step of 0.5, so its units start at 1.0,
        // 1.5, 2.0 and 2.5.
        const double step = dur / static_cast<double>(word.chars.size());
        // Words are not sorted here, so with overlapping input this can lie before the word's own
        // end.
        const double next_word_start = w + 1 < words.size() ? words[w + 1].start : word.end;
        for (std::size_t j = 0; j < word.chars.size(); ++j) {
            const bool last = j + 1 == word.chars.size();
            CharUnit unit;
            unit.start = word.start + step * static_cast<double>(j);
            // The last unit takes the word's end directly, so neither rounding nor the minimum
            // duration can shift it.
            unit.end = last ? word.end : word.start + step * static_cast<double>(j + 1);
            unit.ch = word.chars[j];
            unit.word_end = word.end;
            unit.next_word_start = next_word_start;
            units.push_back(unit);
        }
    }
    return units;
}

} // namespace qiravox
