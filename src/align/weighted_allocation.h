// The word route of the transcript alignment: anchor alignment first, then
// weighted allocation, which shares the recognised characters among the
// lines in proportion to their weighted lengths and ends each line at a
// nearby pause. Pure apart from the log callback; any thread.
#pragma once

#include "align/align_types.h"
#include "common/types.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// One entry per line, in line order, with the line's text as received
// (seconds, inside 0 ... `duration`, never overlapping): anchor alignment
// when it succeeds, otherwise weighted allocation. Absent when there are no
// lines, or anchor alignment fails and there are fewer recognised characters
// than lines. `log_fn` may be empty; weighted allocation logs nothing.
// Throws JobStopped when `stop` is requested.
std::optional<std::vector<TimedText>> _entries_from_word_timestamps(
    const std::vector<WordItem>& word_items, const std::vector<std::string>& lines, double duration,
    int min_sub_ms = 260, const AlignLogFn& log_fn = {}, const std::stop_token& stop = {});

} // namespace qiravox
