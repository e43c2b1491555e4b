// The credential store of Linux desktops: the freedesktop Secret Service
// (GNOME Keyring, KWallet) through libsecret's synchronous calls. Each key is
// one item with the attributes service = the service name, key = the key.
#pragma once

#include "settings/credential_store.h"

namespace qiravox {

class SecretServiceStore : public CredentialStore {
  public:
    explicit SecretServiceStore(std::string service = CREDENTIAL_SERVICE);

    // Each call blocks until the Secret Service answers. Without a D-Bus
    // session bus they throw at once instead of trying to start one.
    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

  private:
    std::string m_service;
};

} // namespace qiravox
