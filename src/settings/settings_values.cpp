/*
 * Reads typed values out of the settings JSON without changing it. cfg_str and cfg_truth are the
 * raw readers, which put up with a missing key or a root that is not an object. cfg_get and
 * cfg_switch add the default from SETTING_KEYS, and the functions at the end narrow cfg_get's text
 * to a bounded number or one of two constants.
 */
#include "common/text_util.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qiravox {

std::string cfg_str(const SettingsMap& cfg, const std::string& key, const std::string& def) {
    if (!cfg.is_object())
        return def;
    const auto it = cfg.find(key);
    if (it == cfg.end())
        return def;
    if (it->is_string())
        return it->get<std::string>();
    // Other types come back as compact JSON: the number 8 as "8", null as "null". The replace
    // handler substitutes invalid UTF-8, where the default one would throw.
    return it->dump(-1, ' ', false, SettingsMap::error_handler_t::replace);
}

// Strings count by length alone, so "0" and "false" are both true.
bool cfg_truth(const SettingsMap& cfg, const std::string& key) {
    if (!cfg.is_object())
        return false;
    const auto it = cfg.find(key);
    if (it == cfg.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0.0;
    // json::empty() is false for every string, so strings are tested apart.
    if (it->is_string())
        return !it->get_ref<const std::string&>().empty();
    if (it->is_array() || it->is_object())
        return !it->empty();
    return true;
}

bool is_secret_key(std::string_view key) {
    return std::find(SECRET_KEYS.begin(), SECRET_KEYS.end(), key) != SECRET_KEYS.end();
}

std::string setting_default(std::string_view key) {
    for (const SettingKey& k : SETTING_KEYS) {
        if (k.name == key)
            return std::string(k.default_value);
    }
    // Reached through cfg_get and cfg_switch too, even when the settings hold the key, so both
    // need a key listed in SETTING_KEYS.
    throw std::invalid_argument("unknown settings key: " + std::string(key));
}

std::string cfg_get(const SettingsMap& cfg, std::string_view key) {
    return cfg_str(cfg, std::string(key), setting_default(key));
}

bool cfg_switch(const SettingsMap& cfg, std::string_view key) {
    const std::string fallback = setting_default(key);
    // The default covers an absent key only; a key stored as null goes on to cfg_truth and reads
    // as false.
    if (!cfg.is_object() || !cfg.contains(std::string(key)))
        return !fallback.empty();
    return cfg_truth(cfg, std::string(key));
}

bool txt_override_on(const SettingsMap& cfg) {
    return cfg_truth(cfg, "txt_override_enabled");
}

int max_parallel_requests(const SettingsMap& cfg) {
    const std::string text = trim(cfg_get(cfg, "max_parallel_requests"));
    // A sign, a point or an inner space fails this test, so "-1" and "2.5" give the default.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return DEFAULT_PARALLEL_REQUESTS;
    // Drops leading zeros: "007" becomes "7". For "000" the search gives npos, which min turns
    // into the length, leaving an empty string and so the default.
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (digits.empty())
        return DEFAULT_PARALLEL_REQUESTS;
    // Decided by length because stoi would throw on a number too long for an int.
    if (digits.size() > 2)
        return MAX_PARALLEL_REQUESTS;
    return std::min(std::stoi(digits), MAX_PARALLEL_REQUESTS);
}

std::string_view upload_audio(const SettingsMap& cfg) {
    std::string text = trim(cfg_get(cfg, "upload_audio"));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Returns a constant, since a view of the local text would dangle. Text other than UPLOAD_WAV
    // selects the compressed form.
    return text == UPLOAD_WAV ? UPLOAD_WAV : UPLOAD_COMPRESSED;
}

} // namespace qiravox
