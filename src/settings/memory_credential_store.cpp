/*
 * Keeps the entries in a map and sends get, set and remove through begin_call first, which counts
 * the call, waits and throws if the store or the key is set to fail. The map is touched only after
 * that, so a failed call leaves it unchanged. One mutex guards all state except the atomic
 * counter.
 */
#include "settings/memory_credential_store.h"

#include "common/app_error.h"

#include <thread>

namespace qiravox {

std::optional<std::string> MemoryCredentialStore::get(const std::string& key) {
    // This must return before the lock below is taken, because it locks the same non-recursive
    // mutex.
    begin_call(key);
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void MemoryCredentialStore::set(const std::string& key, const std::string& value) {
    begin_call(key);
    std::lock_guard lock(m_mutex);
    m_entries[key] = value;
}

void MemoryCredentialStore::remove(const std::string& key) {
    begin_call(key);
    std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

void MemoryCredentialStore::set_failing(bool failing) {
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

void MemoryCredentialStore::set_failing(const std::string& key, bool failing) {
    std::lock_guard lock(m_mutex);
    if (failing)
        m_failing_keys.insert(key);
    else
        m_failing_keys.erase(key);
}

void MemoryCredentialStore::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

std::map<std::string, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void MemoryCredentialStore::begin_call(const std::string& key) {
    // Counted before the wait, so a test can see a call that is still waiting.
    ++m_calls_started;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        delay = m_delay;
    }
    std::this_thread::sleep_for(delay);
    // The failure flags are read after the wait, so set_failing also reaches calls that are
    // already waiting.
    std::lock_guard lock(m_mutex);
    if (m_failing || m_failing_keys.contains(key))
        throw AppError("凭据存储不可用");
}

} // namespace qiravox
