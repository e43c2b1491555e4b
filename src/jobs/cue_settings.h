// The readable-cue choices as the settings file keeps them:
// subtitle_max_chars, a whole number of characters (0 = cues are not split),
// and subtitle_strip_punct, a truth value. Pure, any thread.
#pragma once

#include "settings/settings_file.h"
#include "subtitles/cue_timing.h"

#include <optional>
#include <string_view>

namespace qiravox {

// The widest cue a user can ask for.
inline constexpr int MAX_CHARS_LIMIT = 999;

// `text` as a cue width: decimal digits only, 0 ... MAX_CHARS_LIMIT.
std::optional<int> parse_max_chars(std::string_view text);

// The stored choices; a value that is not a usable width reads as 0 (off).
CueOptions cue_options_from(const SettingsMap& cfg);

// Assigns subtitle_max_chars (a number) and subtitle_strip_punct (a boolean).
void store_cue_options(SettingsMap& cfg, const CueOptions& options);

} // namespace qiravox
