// A credential store held in memory, for tests: it can be switched into a
// failing mode that behaves like an unreachable system store.
#pragma once

#include "settings/credential_store.h"

#include <map>
#include <mutex>

namespace qiravox {

class MemoryCredentialStore : public CredentialStore {
  public:
    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    // While failing, every operation throws AppError and changes nothing.
    void set_failing(bool failing);

    // The entries as they are, without the failing mode getting in the way.
    std::map<std::string, std::string> entries() const;

  private:
    void check_reachable() const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_entries;
    bool m_failing = false;
};

} // namespace qiravox
