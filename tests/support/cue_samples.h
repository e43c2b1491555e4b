// Cues that exercise what the subtitle formats escape or skip: blank and
// empty texts, markup characters, "-->", braces, CR LF and blank lines
// inside a text, and a time past an hour.
#pragma once

#include "common/types.h"

#include <vector>

namespace qiravox::test {

inline const std::vector<TimedText> kMixedItems = {
    {0.0, 1.5, "你好，世界"},
    {1.5, 2.0, ""},
    {2.0, 3.0, " \u3000 "},
    {3.0, 4.25, " a & <b> --> c "},
    {4.25, 5.0, "{花括号}\r\n\n下一行"},
    {3725.125, 3726.0, "跨小时"},
};

} // namespace qiravox::test
