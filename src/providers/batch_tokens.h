// Access tokens kept for the files of one batch. A token fetched for one
// file serves every later file of the batch until five minutes before it
// expires, or until the service refuses it; then it is fetched once again,
// for everyone after. The pipeline makes one keeper per batch and hands it
// to each file's provider, which names its token by the service and the
// credentials it was fetched with, so a batch whose keys change never reuses
// a token of the old ones. Any thread: a caller waits while another fetches.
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

    // The kept token of `key` while it has more than MARGIN left; otherwise
    // what `fetch` gives, kept for the next caller. What `fetch` throws
    // reaches the caller, and nothing is kept.
    std::optional<std::string> get(const std::string& key, const Fetch& fetch);

    // The service refused `stale`: the kept token when another caller has
    // replaced it already, else a new one from `fetch` as get gives it.
    std::optional<std::string> renew(const std::string& key, const std::string& stale,
                                     const Fetch& fetch);

  private:
    std::optional<std::string> fetch_locked(const std::string& key, const Fetch& fetch);

    std::function<Clock::time_point()> m_now;
    // Held while fetching: a second caller waits for the first one's token
    // rather than fetching one of its own.
    std::mutex m_mutex;
    std::map<std::string, Token> m_tokens;
};

} // namespace qiravox
