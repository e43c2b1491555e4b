#include "settings/settings_file.h"

namespace qiravox {

std::string cfg_str(const SettingsMap& cfg, const std::string& key, const std::string& def) {
    const auto it = cfg.find(key);
    if (it == cfg.end())
        return def;
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

bool cfg_truth(const SettingsMap& cfg, const std::string& key) {
    const auto it = cfg.find(key);
    if (it == cfg.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0.0;
    if (it->is_string() || it->is_array() || it->is_object())
        return !it->empty();
    return true;
}

} // namespace qiravox
