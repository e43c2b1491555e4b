// The credential store of Windows: generic credentials of the Credential
// Manager, one per key, named "<service>/<key>", the value as UTF-8 bytes.
#pragma once

#include "settings/credential_store.h"

namespace qiravox {

class WindowsCredentialStore : public CredentialStore {
  public:
    explicit WindowsCredentialStore(std::string service = CREDENTIAL_SERVICE);

    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

  private:
    std::wstring target_name(const std::string& key) const;

    std::string m_service;
};

} // namespace qiravox
