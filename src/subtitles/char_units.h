// The recognised characters as timed units: the normalisation of texts that
// compares a text with its words (the transcript alignment and word-timed
// cue splitting), and the spreading of word timings over their characters.
// Pure functions, any thread.
#pragma once

#include "common/types.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// One recognised character; times in seconds.
struct CharUnit {
    double start = 0.0;           // start of this character's share of its word
    double end = 0.0;             // end of that share; the word's end for its last character
    char32_t ch = 0;              // one code point
    double word_end = 0.0;        // end of the word the character came from
    double next_word_start = 0.0; // start of the next usable word (own end for the last)

    bool operator==(const CharUnit&) const = default;
};

// `text` without white space and the punctuation the alignment ignores
// (ASCII ! " ' ( ) , - . : ; < > ? [ ], the CJK 、。《》【】！（），：；？ and
// — ‘ ’ “ ” …); everything else is kept unchanged, code point by code point.
std::u32string _normalize_align_text(std::u32string_view text);
std::u32string _normalize_align_text(std::string_view utf8_text);

// One unit per normalised character of every usable word (end > start and
// text not empty after normalisation), in the order received; each word's
// span is shared evenly among its characters. Throws JobStopped when `stop`
// is requested.
std::vector<CharUnit> _expand_word_items_to_char_units(const std::vector<WordItem>& word_items,
                                                       const std::stop_token& stop = {});

} // namespace qiravox
