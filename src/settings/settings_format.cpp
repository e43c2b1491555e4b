/*
 * Converts the settings object to the file's bytes and back: what format_settings writes,
 * try_parse_settings reads, since the carriage returns added on Windows are plain whitespace to a
 * JSON parser.
 */
#include "settings/settings_format.h"

#include "common/json_read.h"

namespace qiravox {

std::string format_settings(const SettingsMap& data) {
    if (data.is_null() || data.empty())
        return "{}";
    std::string text = data.dump(2, ' ', false, SettingsMap::error_handler_t::replace);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    text = std::move(crlf);
#endif
    return text;
}

std::optional<SettingsMap> try_parse_settings(std::string_view bytes) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    // substr clips to the length of short input instead of throwing, so an empty file passes this
    // test and is turned down by the parser.
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    ParsedJson parsed = parse_untrusted_json(bytes);
    if (!parsed.ok() || !parsed.value.is_object())
        return std::nullopt;
    return std::move(parsed.value);
}

SettingsMap parse_settings(std::string_view bytes) {
    return try_parse_settings(bytes).value_or(SettingsMap::object());
}

} // namespace qiravox
