/*
 * Translates cue options to and from the settings map, reading an unusable stored width as 0.
 */
#include "jobs/cue_settings.h"

#include "settings/settings_keys.h"

#include <charconv>

namespace qiravox {

std::optional<int> parse_max_chars(std::string_view text) {
    // from_chars alone would accept "-5" and stop quietly at the x of "12x"; the digit check
    // refuses both.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for an int give an error, and "1000" exceeds the limit; "007" passes as 7.
    if (error != std::errc() || value > MAX_CHARS_LIMIT)
        return std::nullopt;
    return value;
}

CueOptions cue_options_from(const SettingsMap& cfg) {
    return {.max_chars = parse_max_chars(cfg_get(cfg, "subtitle_max_chars")).value_or(0),
            .strip_punct = cfg_truth(cfg, "subtitle_strip_punct")};
}

void store_cue_options(SettingsMap& cfg, const CueOptions& options) {
    cfg["subtitle_max_chars"] = options.max_chars;
    cfg["subtitle_strip_punct"] = options.strip_punct;
}

} // namespace qiravox
