// Anchor alignment: the transcript's characters matched against the
// recognised characters, each line cut out of that match, its end moved to a
// nearby pause. Pure apart from the log callback; any thread.
#pragma once

#include "align/align_types.h"
#include "common/types.h"
#include "subtitles/char_units.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// For every character of the concatenated `normalized_lines`, the index of a
// char unit (0 ... n - 1, non-decreasing): matched characters map to their
// partner, the others are interpolated between matches. Absent when either
// text is empty, the similarity 2M / (|target| + |recognised|) is below 0.55,
// or the matching runs out of memory. Throws JobStopped when `stop` is
// requested.
std::optional<std::vector<std::ptrdiff_t>>
_build_target_to_asr_map(const std::vector<std::u32string>& normalized_lines,
                         const std::vector<CharUnit>& char_units, const std::stop_token& stop = {});

// One entry per line, in line order, with the line's text as received, timed
// from the matched characters (seconds, inside 0 ... `duration`, at least
// max(0.05, `min_sub_ms` / 1000) long, never overlapping). Absent when there
// is nothing to align or the texts differ too much; logs one "[INFO]" line
// through `log_fn` (may be empty) on success only. Throws JobStopped when
// `stop` is requested.
std::optional<std::vector<TimedText>> _entries_from_anchor_alignment(
    const std::vector<WordItem>& word_items, const std::vector<std::string>& lines, double duration,
    int min_sub_ms = 260, const AlignLogFn& log_fn = {}, const std::stop_token& stop = {});

} // namespace qiravox
