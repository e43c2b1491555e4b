/*
 * Keeps one token per key and runs the fetch under the same lock that guards the map, so a fetch
 * callback must not call back into the same object.
 */
#include "providers/batch_tokens.h"

namespace qiravox {

BatchTokens::BatchTokens(std::function<Clock::time_point()> now) : m_now(std::move(now)) {}

std::optional<std::string> BatchTokens::get(const std::string& key, const Fetch& fetch) {
    std::lock_guard lock(m_mutex);
    const auto kept = m_tokens.find(key);
    // With a five-minute margin, a token expiring at 12:00 is still handed out at 11:54 but
    // fetched anew from 11:55 on.
    if (kept != m_tokens.end() && m_now() + MARGIN < kept->second.expires)
        return kept->second.value;
    return fetch_locked(key, fetch);
}

std::optional<std::string> BatchTokens::renew(const std::string& key, const std::string& stale,
                                              const Fetch& fetch) {
    std::lock_guard lock(m_mutex);
    const auto kept = m_tokens.find(key);
    if (kept != m_tokens.end() && kept->second.value != stale &&
        m_now() + MARGIN < kept->second.expires)
        return kept->second.value;
    return fetch_locked(key, fetch);
}

std::optional<std::string> BatchTokens::fetch_locked(const std::string& key, const Fetch& fetch) {
    // Erased first, so a fetch that throws or returns nothing leaves no old token behind.
    m_tokens.erase(key);
    std::optional<Token> fresh = fetch();
    if (!fresh)
        return std::nullopt;
    m_tokens[key] = *fresh;
    return std::move(fresh->value);
}

} // namespace qiravox
