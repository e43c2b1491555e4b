// The store of a platform without a credential store: reading and storing
// fail, so secrets are never written in the clear (see save_cfg); removing
// succeeds, since no entry can exist.
#pragma once

#include "settings/credential_store.h"

namespace qiravox {

class UnavailableCredentialStore : public CredentialStore {
  public:
    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
};

} // namespace qiravox
