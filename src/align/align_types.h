// Records shared by the transcript alignment: one recognised character with
// its timing, and the log callback the alignment reports through.
#pragma once

#include <functional>
#include <string>

namespace qiravox {

// Receives one finished log line; an empty function means "no logging".
using AlignLogFn = std::function<void(const std::string& line)>;

// One recognised character; times in seconds.
struct CharUnit {
    double start = 0.0;           // start of this character's share of its word
    double end = 0.0;             // end of that share; the word's end for its last character
    char32_t ch = 0;              // one code point
    double word_end = 0.0;        // end of the word the character came from
    double next_word_start = 0.0; // start of the next usable word (own end for the last)

    bool operator==(const CharUnit&) const = default;
};

} // namespace qiravox
