#include "settings/memory_credential_store.h"

#include "common/app_error.h"

namespace qiravox {

std::optional<std::string> MemoryCredentialStore::get(const std::string& key) {
    std::lock_guard lock(m_mutex);
    check_reachable();
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void MemoryCredentialStore::set(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    check_reachable();
    m_entries[key] = value;
}

void MemoryCredentialStore::remove(const std::string& key) {
    std::lock_guard lock(m_mutex);
    check_reachable();
    m_entries.erase(key);
}

void MemoryCredentialStore::set_failing(bool failing) {
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

std::map<std::string, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void MemoryCredentialStore::check_reachable() const {
    if (m_failing)
        throw AppError("凭据存储不可用");
}

} // namespace qiravox
