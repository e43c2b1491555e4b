#include "settings/secret_mask.h"

#include "common/text_util.h"
#include "settings/settings_keys.h"

#include <algorithm>

namespace qiravox {

SecretMask::SecretMask(const SettingsMap& cfg) {
    auto add = [this](const std::string& value) {
        if (value.size() >= 4 &&
            std::find(m_secrets.begin(), m_secrets.end(), value) == m_secrets.end())
            m_secrets.push_back(value);
    };
    // Services get the keys trimmed.
    for (std::string_view key : SECRET_KEYS) {
        const std::string value = cfg_str(cfg, std::string(key));
        add(value);
        add(trim(value));
    }
    // A secret that contains another is replaced first.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretMask::apply(std::string text) const {
    for (const std::string& secret : m_secrets) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 6))
            text.replace(at, secret.size(), "******");
    }
    return text;
}

} // namespace qiravox
