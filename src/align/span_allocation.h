// The segment-level fallback's arithmetic: merging utterance spans down to
// the number of lines, and sharing lines among spans by their durations.
// Pure functions, any thread.
#pragma once

#include "common/types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qiravox {

// `segs` merged down to `n` spans (one when `n` is 0) by repeatedly joining
// the adjacent pair with the smallest gap (the earliest pair among equals);
// the joined span runs from the first span's start to the later of the two
// ends. `n` or fewer spans come back unchanged. Linear time.
std::vector<SpeechSegment> merge_segments_to_n(const std::vector<SpeechSegment>& segs,
                                               std::size_t n);

// Lines per span, at least one each, by the largest-remainder share of
// `n_lines` over the span durations (each at least 0.01 s). The counts sum to
// `n_lines`, or to more when there are more spans than lines.
std::vector<std::size_t> _allocate_counts_by_duration(const std::vector<SpeechSegment>& segs,
                                                      std::size_t n_lines);

// Consecutive groups of `lines`, the k-th holding the next counts[k] lines,
// cut off at the end of `lines`.
std::vector<std::vector<std::string>>
_allocate_lines_by_counts(const std::vector<std::string>& lines,
                          const std::vector<std::size_t>& counts);

} // namespace qiravox
