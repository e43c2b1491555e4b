// The recognised characters as timed units: normalisation of texts for the
// alignment, the spreading of word timings over their characters, and the
// choice of a line end at a nearby pause. Pure functions, any thread.
#pragma once

#include "align/align_types.h"
#include "common/types.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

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

// The index near `target_end_idx` (within `search_radius`, not before
// `start_idx`, before `next_start_bound`) that best trades a pause after the
// unit (8.0 per second) against the distance from the target (0.22 per
// index); the lowest index wins ties. `target_end_idx` itself when there are
// no units.
std::ptrdiff_t _snap_line_end_by_pause(const std::vector<CharUnit>& char_units,
                                       std::ptrdiff_t start_idx, std::ptrdiff_t target_end_idx,
                                       std::ptrdiff_t next_start_bound,
                                       std::ptrdiff_t search_radius);

} // namespace qiravox
