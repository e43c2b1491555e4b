// One access token shared by the requests of a file that run side by side.
// When the token has to be fetched or renewed, the first request that needs
// it does so while the others wait for its result, so a token is fetched
// once, not once per request. Any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace qiravox {

class SharedToken {
  public:
    // Gives a new token, or none when there is none to be had.
    using Fetch = std::function<std::optional<std::string>()>;

    // `token` empty: none yet.
    explicit SharedToken(std::string token = {});

    // The token; fetched first when there is none.
    std::optional<std::string> get(const std::stop_token& stop, const Fetch& fetch);

    // A token other than `stale`, the one a request was refused with: the
    // current one when another request has renewed it already, else a new
    // one from `fetch`. A failed fetch is not repeated for the same stale
    // token. None when no new token came. Throws JobStopped when a stop ends
    // the wait for another request's fetch. What `fetch` throws reaches the
    // caller that ran it; the callers waiting for it get none.
    std::optional<std::string> renew(const std::string& stale, const std::stop_token& stop,
                                     const Fetch& fetch);

    // The token now (empty: none).
    std::string current() const;

  private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_done;
    std::string m_token;
    bool m_fetching = false;
    std::optional<std::string> m_failed_for; // the stale token whose renewal failed
};

} // namespace qiravox
