// The choice of a transcript line's end at a nearby pause between the
// recognised characters. Pure, any thread.
#pragma once

#include "subtitles/char_units.h"

#include <cstddef>
#include <vector>

namespace qiravox {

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
