// "TXT(不带时间轴)": one trimmed text per line, items in the order received,
// an item with an empty text skipped; a line whose speaker differs from the
// previous line's starts with the speaker's "{label}：" (speakers.h). LF line
// breaks. Pure, any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <vector>

namespace qiravox {

std::string render_txt_plain(const std::vector<TimedText>& items);

} // namespace qiravox
