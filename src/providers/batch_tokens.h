// Access tokens kept for the files of one batch. A token fetched for one
// file serves every later file of the batch until five minutes before it
// expires, or until the service refuses it; the next file that needs one
// then fetches it once again, for everyone after it. The pipeline makes one
// per batch and hands it to each file's provider. Any thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qiravox {

class BatchTokens {
  public:
    using Clock = std::chrono::system_clock;
    struct Token {
        std::string value;
        Clock::time_point expires;
    };
    // A new token, or none when there is none to be had; may throw.
    using Fetch = std::function<std::optional<Token>()>;

    // A token is not handed out when it has less than this left.
    static constexpr std::chrono::minutes MARGIN{5};

    explicit BatchTokens(std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // The kept token of `key` (a service and the credentials it was fetched
    // with) while it has more than MARGIN left; otherwise what `fetch` gives,
    // kept for the next caller. What `fetch` throws reaches the caller.
    std::optional<std::string> get(const std::string& key, const Fetch& fetch);

    // The service refused `stale`: it is no longer handed out (a token that
    // has replaced it meanwhile stays).
    void refused(const std::string& key, const std::string& stale);

  private:
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    std::map<std::string, Token> m_tokens;
};

} // namespace qiravox
