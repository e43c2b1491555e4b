// Hides the stored secrets in texts meant for people (the log area, a job's
// log file): every occurrence of a secret value of the settings becomes
// SECRET_MASK, whatever printed it, through the one masking helper
// (mask_secrets). Values shorter than four bytes are left alone: they are no
// real keys, and masking them would garble the text. Pure; any thread.
#pragma once

#include "settings/settings_file.h"

#include <string>
#include <vector>

namespace qiravox {

class SecretMask {
  public:
    SecretMask() = default;
    // The values of the secret keys of `cfg`, as stored and trimmed.
    explicit SecretMask(const SettingsMap& cfg);

    std::string apply(const std::string& text) const;

  private:
    std::vector<std::string> m_secrets;
};

} // namespace qiravox
