// The export formats: their names (what the job panel and the CLI offer and
// the settings file keeps), the ending of each result's file name, and which
// of them the transcript route writes. The one table every other part reads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qiravox {

inline constexpr std::string_view FMT_TXT_TIMED = "TXT(带时间轴)";
inline constexpr std::string_view FMT_TXT_PLAIN = "TXT(不带时间轴)";
inline constexpr std::string_view FMT_SRT = "SRT";
inline constexpr std::string_view FMT_EXCEL = "EXCEL";
inline constexpr std::string_view FMT_VTT = "VTT";
inline constexpr std::string_view FMT_ASS = "ASS";
inline constexpr std::string_view FMT_JSON = "JSON";

struct ExportFormat {
    std::string_view name;
    std::string_view suffix; // after the base name: "talk" + suffix
    bool transcript = false; // the transcript option ("使用TXT生成SRT") can write it
    int time_step_ms = 1;    // the shortest time the format shows
};

// In the order the formats are offered.
inline constexpr std::array<ExportFormat, 7> EXPORT_FORMAT_TABLE = {{
    {FMT_TXT_TIMED, "_with_time.txt"},
    {FMT_TXT_PLAIN, ".txt"},
    {FMT_SRT, ".srt", true},
    {FMT_EXCEL, ".xlsx"},
    {FMT_VTT, ".vtt", true},
    {FMT_ASS, ".ass", true, 10},
    {FMT_JSON, ".json"},
}};

inline constexpr std::array<std::string_view, EXPORT_FORMAT_TABLE.size()> EXPORT_FORMATS = [] {
    std::array<std::string_view, EXPORT_FORMAT_TABLE.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = EXPORT_FORMAT_TABLE[i].name;
    return names;
}();

// The formats of the transcript route, in the order offered.
inline constexpr std::array<std::string_view, 3> TRANSCRIPT_FORMATS = [] {
    std::array<std::string_view, 3> names{};
    std::size_t n = 0;
    for (const ExportFormat& f : EXPORT_FORMAT_TABLE)
        if (f.transcript)
            names.at(n++) = f.name;
    return names;
}();

// The table's entry named `name`; none for any other text.
const ExportFormat* find_export_format(std::string_view name);

// Whether `fmt` is one of TRANSCRIPT_FORMATS.
bool serves_transcript(std::string_view fmt);

} // namespace qiravox
