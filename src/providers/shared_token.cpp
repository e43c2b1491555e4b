/*
 * Keeps one token for several threads: a caller names the token it found stale, one thread fetches
 * a replacement, and those who arrive meanwhile wait and then share the new token or the recorded
 * failure.
 */
#include "providers/shared_token.h"

#include "common/stop.h"

namespace qiravox {

SharedToken::SharedToken(std::string token) : m_token(std::move(token)) {}

std::optional<std::string> SharedToken::get(const std::stop_token& stop, const Fetch& fetch) {
    return renew({}, stop, fetch);
}

std::optional<std::string> SharedToken::renew(const std::string& stale, const std::stop_token& stop,
                                              const Fetch& fetch) {
    std::unique_lock lock(m_mutex);
    if (!m_done.wait(lock, stop, [&] { return !m_fetching; }))
        throw JobStopped{};
    // A token that differs from the stale one is already newer than what the caller tried, so no
    // second fetch is made.
    if (m_token != stale)
        return m_token;
    if (m_failed_for == stale)
        return std::nullopt;
    m_fetching = true;
    // The fetch runs unlocked, so current() need not wait for it; m_fetching keeps other fetches
    // out meanwhile.
    lock.unlock();
    std::optional<std::string> fresh;
    try {
        fresh = fetch();
    } catch (...) {
        lock.lock();
        m_fetching = false;
        m_failed_for = stale;
        m_done.notify_all();
        throw;
    }
    lock.lock();
    m_fetching = false;
    if (fresh && !fresh->empty() && *fresh != stale)
        m_token = *fresh;
    else
        m_failed_for = stale;
    m_done.notify_all();
    return m_token != stale ? std::optional(m_token) : std::nullopt;
}

std::string SharedToken::current() const {
    std::lock_guard lock(m_mutex);
    return m_token;
}

} // namespace qiravox
