// The weight of a text when a span or a run of characters is shared among
// texts in proportion to their lengths (transcript lines, pieces of a split
// cue): white space and punctuation weigh less than letters. Pure, any
// thread.
#pragma once

#include <string_view>

namespace qiravox {

// Weight factor of a line by its trimmed length in code points (1–2: 0.78,
// 3–4: 0.9, 5+: 1.0, blank: 1.0), times 1.08 when it holds one of
// ，。！？；：,.!?;: — kept inside 0.6 ... 1.25.
double _punctuation_bias(std::string_view text);

// Weight of a line when characters are shared in proportion to lines:
// max(1, normalised length) times its punctuation bias, so white space and
// punctuation weigh less than letters.
double line_weight(std::string_view line);

} // namespace qiravox
