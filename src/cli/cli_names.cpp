/*
 * Searches and prints tables that pair ASCII names with panel names.
 */
#include "cli_names.h"

#include <algorithm>
#include <cctype>

namespace qiravox {

std::optional<std::string> panel_name_of(std::span<const NamePair> names, std::string_view given) {
    for (const auto& [ascii, panel] : names)
        if (std::equal(ascii.begin(), ascii.end(), given.begin(), given.end(), [](char a, char b) {
                // Only the given character is lowered, so table names must be lower case: "SRT"
                // finds "srt". Lengths must match too: "tx" does not find "txt".
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return std::string(panel);
    return std::nullopt;
}

std::string both_names(std::span<const NamePair> names) {
    std::string out;
    for (const auto& [ascii, panel] : names) {
        if (!out.empty())
            out += " | ";
        out += std::string(ascii) + " (" + std::string(panel) + ")";
    }
    return out;
}

} // namespace qiravox
