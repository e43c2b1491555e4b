// The ASCII names the command line takes beside the Chinese ones of the job
// panel, for the service, the export format and the language. Pure, any
// thread.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qiravox {

// Pairs of an ASCII name and the job panel's name.
using NamePair = std::pair<std::string_view, std::string_view>;

inline constexpr std::array<NamePair, 4> PROVIDER_ASCII_NAMES = {{
    {"baidu", "百度云"},
    {"tencent", "腾讯云"},
    {"aliyun", "阿里云"},
    {"doubao", "豆包语音"},
}};

inline constexpr std::array<NamePair, 7> FORMAT_ASCII_NAMES = {{
    {"txt", "TXT(不带时间轴)"},
    {"txt-timed", "TXT(带时间轴)"},
    {"srt", "SRT"},
    {"xlsx", "EXCEL"},
    {"vtt", "VTT"},
    {"ass", "ASS"},
    {"json", "JSON"},
}};

inline constexpr std::array<NamePair, 9> LANGUAGE_ASCII_NAMES = {{
    {"auto", "自动"},
    {"zh", "中文(zh)"},
    {"en", "英文(en)"},
    {"ja", "日文(ja)"},
    {"ko", "韩文(ko)"},
    {"fr", "法语(fr)"},
    {"de", "德语(de)"},
    {"ru", "俄语(ru)"},
    {"es", "西语(es)"},
}};

// The job panel's name for `given` when it is one of the ASCII names of
// `names` (letter case aside); none otherwise.
std::optional<std::string> panel_name_of(std::span<const NamePair> names, std::string_view given);

// "baidu (百度云) | tencent (腾讯云) | …", for the help and the refusals.
std::string both_names(std::span<const NamePair> names);

} // namespace qiravox
