// "TXT(带时间轴)": per line the time range, TAB and the trimmed text, items
// in the order received, an item with an empty text skipped; line breaks
// inside a text become spaces, so each item stays one line; a text whose
// speaker differs from the previous line's starts with the speaker's
// "{label}：" (speakers.h). LF line breaks. Pure, any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

std::string render_txt_timed(const std::vector<TimedText>& items);

} // namespace qiravox
