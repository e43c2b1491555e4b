// Where the secret settings live: the operating system's per-user credential
// store, one entry per settings key, under the service name "Qiravox".
// The process uses one store at a time; tests install an in-memory one.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace qiravox {

inline constexpr const char* CREDENTIAL_SERVICE = "Qiravox";

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;

    // The value stored for `key`, or nothing when there is no entry.
    // Throws AppError when the store cannot be reached or fails; the message
    // never contains a secret value.
    virtual std::optional<std::string> get(const std::string& key) = 0;

    // Creates or replaces the entry of `key`. Throws AppError on failure.
    virtual void set(const std::string& key, const std::string& value) = 0;

    // Deletes the entry of `key`; no entry is not an error. Throws AppError
    // on failure.
    virtual void remove(const std::string& key) = 0;
};

// The platform's store: the Secret Service on Linux and other freedesktop
// systems, the Credential Manager on Windows, elsewhere a store that is
// never reachable.
std::shared_ptr<CredentialStore> make_system_credential_store();

// The store the settings file uses: the system store until one is installed
// (installing nullptr goes back to the system store). Installing a store
// forgets the secrets the previous one refused and that were kept for the run.
// Any thread.
std::shared_ptr<CredentialStore> credential_store();
void set_credential_store(std::shared_ptr<CredentialStore> store);

} // namespace qiravox
