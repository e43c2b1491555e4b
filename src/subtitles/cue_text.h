// The text side of readable subtitle cues: the display width of a text,
// splitting a long text into pieces that fit a width, and dropping the
// punctuation at a cue's end. Widths count a CJK (wide) character as 1 and
// every other character as 1/2; they are kept in half units here.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// Width in half units: 2 per East Asian wide or full-width character, 1 per
// other character (spaces included).
std::size_t cue_width_halves(std::u32string_view text);

// `text` cut into consecutive pieces whose concatenation is `text` itself.
// When its width (trimmed) is above `max_chars` characters, every piece is at
// most `max_chars` wide once trimmed, except a piece that holds a single word
// that does not fit on its own. A break goes after sentence punctuation
// (。！？；!?;) if one fits, else after other punctuation (，、,：:), else
// after a space, else at the last character that fits; never inside a Latin
// word or a number, never before closing punctuation or after an opening
// bracket. Spaces at a break stay at the end of the earlier piece.
// `max_chars` <= 0, or a text that fits, gives the one piece `text`.
std::vector<std::string> split_cue_text(std::string_view text, int max_chars);

// Every line cut by split_cue_text, in order, each piece trimmed; pieces
// left empty are dropped.
std::vector<std::string> split_cue_lines(const std::vector<std::string>& lines, int max_chars);

// `text` trimmed, without the punctuation that Chinese subtitles leave off at
// a cue's end (。，、；：．,;: and a single ASCII full stop; ？！ and
// ellipses stay). A text made only of such punctuation is returned trimmed
// but otherwise unchanged, so a cue never loses all of its text.
std::string strip_cue_end_punct(std::string_view text);

} // namespace qiravox
