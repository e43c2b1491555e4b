// The lines of a cue as the formats that keep line breaks inside a cue
// (VTT, ASS) write them. Pure, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// The non-blank lines of `text`, each trimmed; empty for a blank text.
std::vector<std::string> cue_lines(std::string_view text);

} // namespace qiravox
