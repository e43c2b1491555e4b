// The writer path that every recognition result takes, with the invariants
// the written files rely on: each item is one block or line, every time line
// reads back, and no text can end its cue or start another. Shared by the
// fuzz targets of the services' answers; a broken invariant traps.
#pragma once

#include "common/types.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qiravox::fuzz {

void check(bool ok);

// Every time that may reach a writer: finite, >= 0, end >= start.
void check_times(const std::vector<TimedText>& items);
void check_times(const std::vector<WordItem>& words);

// Renders `items` in every text format (readable cues chosen from `variant`)
// and checks the structure of each.
void write_every_format(const std::vector<TimedText>& items,
                        const std::optional<std::vector<WordItem>>& words, std::size_t variant);

} // namespace qiravox::fuzz
