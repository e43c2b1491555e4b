/*
 * Turns optional settings text into a service mode, a resource id and a language code that
 * requests can carry. Text is trimmed before it is compared, and the default resource id depends
 * on the normalised mode, so an unknown mode ends at the flash preset instead of failing. The
 * functions keep no state and share only constant tables.
 */
#include "providers/doubao/doubao_settings.h"

#include "common/text_util.h"

namespace qiravox {

namespace {

struct LanguagePrefix {
    const char* prefix;
    const char* code;
};

inline constexpr std::array<LanguagePrefix, 8> LANGUAGE_PREFIXES = {{
    {"中文", "zh"},
    {"英文", "en"},
    {"日文", "ja"},
    {"韩文", "ko"},
    {"法语", "fr"},
    {"德语", "de"},
    {"俄语", "ru"},
    {"西语", "es"},
}};

std::string trimmed(const std::optional<std::string>& v) {
    return v ? trim(std::string_view(*v)) : std::string();
}

// Codes and tags are ASCII; the Chinese names have no case.
std::string to_lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

std::string norm_doubao_service_mode(const std::optional<std::string>& v) {
    const std::string mode = trimmed(v);
    return mode == DOUBAO_MODE_STANDARD ? DOUBAO_MODE_STANDARD : DOUBAO_MODE_FLASH;
}

const std::array<const char*, 2>&
get_doubao_resource_presets(const std::optional<std::string>& service_mode) {
    // Both lists are namespace constants, so the returned reference stays valid for the whole run.
    return norm_doubao_service_mode(service_mode) == DOUBAO_MODE_STANDARD
               ? DOUBAO_RESOURCE_ID_PRESETS_STANDARD
               : DOUBAO_RESOURCE_ID_PRESETS_FLASH;
}

std::string norm_doubao_resource_id(const std::optional<std::string>& v,
                                    const std::optional<std::string>& service_mode) {
    std::string id = trimmed(v);
    if (!id.empty())
        return id;
    return get_doubao_resource_presets(service_mode).front();
}

std::string doubao_language_code(const std::optional<std::string>& language) {
    // Only absent or zero-length text becomes "zh"; text of blanks alone is trimmed to "" and
    // returned empty.
    const std::string given = (language && !language->empty()) ? *language : "zh";
    std::string value = to_lower_ascii(trim(std::string_view(given)));
    if (value == "自动")
        value = "auto";
    // A prefix is enough, so "中文(zh)" gives "zh"; "EN" matches none and leaves as "en".
    for (const auto& [prefix, code] : LANGUAGE_PREFIXES)
        if (value.starts_with(prefix))
            return code;
    return value;
}

} // namespace qiravox
