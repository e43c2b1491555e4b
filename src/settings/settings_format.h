// The bytes of the settings file: an object pretty-printed with two spaces,
// UTF-8 without escapes for non-ASCII text, no line break after the closing
// brace, the platform's text-mode line breaks.
#pragma once

#include "settings/settings_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

// The file content of `data` ("{}" for an empty or null map). A string that
// is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
std::string format_settings(const SettingsMap& data);

// The object held by `bytes`, or nothing when they are not valid UTF-8, not
// valid JSON, nested deeper than MAX_JSON_DEPTH, or not a JSON object. A
// leading byte-order mark is skipped. Never throws for bad input.
std::optional<SettingsMap> try_parse_settings(std::string_view bytes);

// The same with an empty object for bad input.
SettingsMap parse_settings(std::string_view bytes);

} // namespace qiravox
