#include "providers/batch_tokens.h"

namespace qiravox {

BatchTokens::BatchTokens(std::function<Clock::time_point()> now) : m_now(std::move(now)) {}

std::optional<std::string> BatchTokens::get(const std::string& key, const Fetch& fetch) {
    // Held while fetching: a second caller waits for the first one's token
    // rather than fetching one of its own.
    std::lock_guard lock(m_mutex);
    const auto kept = m_tokens.find(key);
    if (kept != m_tokens.end() && m_now() + MARGIN < kept->second.expires)
        return kept->second.value;
    std::optional<Token> fresh = fetch();
    if (!fresh) {
        m_tokens.erase(key);
        return std::nullopt;
    }
    m_tokens[key] = *fresh;
    return fresh->value;
}

void BatchTokens::refused(const std::string& key, const std::string& stale) {
    std::lock_guard lock(m_mutex);
    const auto kept = m_tokens.find(key);
    if (kept != m_tokens.end() && kept->second.value == stale)
        m_tokens.erase(kept);
}

} // namespace qiravox
