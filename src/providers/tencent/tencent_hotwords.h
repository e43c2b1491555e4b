// The glossary as Tencent Cloud sentence recognition takes it inline
// ("HotwordList": "词|权重" entries joined by ","), under the limits its API
// documents: at most 128 terms, each at most 30 characters of which at most
// 10 汉字, no white space; a weight of 1–11 or 100. Pure, any thread.
#pragma once

#include "providers/hotword_glossary.h"

#include <string>
#include <vector>

namespace qiravox {

inline constexpr std::size_t TENCENT_MAX_HOTWORDS = 128;
// Measured in UTF-8 bytes: 30 ASCII characters or 10 汉字 (3 bytes each),
// and any mix of the two within the same bound.
inline constexpr std::size_t TENCENT_HOTWORD_MAX_BYTES = 30;
inline constexpr int TENCENT_DEFAULT_HOTWORD_WEIGHT = 10;

struct TencentHotwords {
    std::string list;                 // the "HotwordList" value; empty when no term is sent
    std::vector<std::string> dropped; // terms not sent, in glossary order
};

// Terms that are too long or hold white space, "," or "|" (which would
// break the list), and every term after the 128th sent, are dropped. A
// missing weight, or one that is neither 1–11 nor 100, becomes 10.
TencentHotwords tencent_hotword_list(const std::vector<HotwordTerm>& terms);

// The "[WARN] " line naming the dropped terms; empty when none was dropped.
std::string tencent_hotwords_warning(const TencentHotwords& hotwords);

} // namespace qiravox
