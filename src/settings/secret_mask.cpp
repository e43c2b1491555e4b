/*
 * Copies the secret values out of a settings map once and masks them in each text given to apply,
 * so later changes to the map need a new SecretMask.
 */
#include "settings/secret_mask.h"

#include "common/log_text.h"
#include "common/text_util.h"
#include "settings/settings_keys.h"

namespace qiravox {

SecretMask::SecretMask(const SettingsMap& cfg) {
    auto add = [this](const std::string& value) {
        // The length is checked for each form separately: " abc " has five bytes and is added, its
        // trimmed form "abc" is not.
        if (value.size() >= 4)
            m_secrets.push_back(value);
    };
    // Services get the keys trimmed.
    for (std::string_view key : SECRET_KEYS) {
        const std::string value = cfg_str(cfg, std::string(key));
        add(value);
        add(trim(value));
    }
}

std::string SecretMask::apply(const std::string& text) const {
    if (m_secrets.empty())
        return text;
    return mask_secrets(text, Secrets(m_secrets.begin(), m_secrets.end()));
}

} // namespace qiravox
