// A credential store held in memory, for tests: it can fail as a whole (like
// an unreachable system store) or for single keys, and each call can be made
// to take a while (like a keyring waiting for its unlock prompt).
#pragma once

#include "settings/credential_store.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

namespace qiravox {

class MemoryCredentialStore : public CredentialStore {
  public:
    std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    // While failing, every operation throws AppError and changes nothing.
    void set_failing(bool failing);
    // The same for the operations on one key only.
    void set_failing(const std::string& key, bool failing);

    // Every later call waits this long before it does anything; the wait
    // holds no lock, so calls of other threads wait side by side.
    void set_delay(std::chrono::milliseconds delay);

    // Calls begun so far (get, set and remove alike).
    int calls_started() const { return m_calls_started.load(); }

    // The entries as they are, without the failing mode getting in the way.
    std::map<std::string, std::string> entries() const;

  private:
    void begin_call(const std::string& key);

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_entries;
    std::set<std::string> m_failing_keys;
    bool m_failing = false;
    std::chrono::milliseconds m_delay{0};
    std::atomic_int m_calls_started{0};
};

} // namespace qiravox
