// The Aliyun NLS token service: percent-encoding, the signed CreateToken GET
// (HMAC-SHA1 over the canonical query) and the token fetch with an AccessKey
// id and secret. Used by AliyunASR and by the desktop menu command that
// fetches a token by hand. No function here logs or returns the AccessKey
// secret or a signature in a message.
#pragma once

#include "net/http_client.h"
#include "providers/request_retry.h"
#include "providers/service_seam.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiravox {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The service's documented CreateToken address on the token host (its
// request also carries "RegionId").
inline constexpr std::string_view ALIYUN_TOKEN_PATH = "/";

// UTF-8 bytes; A-Z a-z 0-9 - _ . ~ kept, every other byte as %XY (upper case).
std::string aliyun_percent_encode(std::string_view text);

// `t` as "%Y-%m-%dT%H:%M:%SZ" in UTC, whole seconds.
std::string aliyun_utc_timestamp(std::chrono::system_clock::time_point t);

// Parameters sorted by name (code-point order), names and values
// percent-encoded, joined as name=value with "&".
std::string aliyun_canonical_query(const QueryParams& params);

// "GET&%2F&" followed by the percent-encoded canonical query.
std::string aliyun_string_to_sign(const QueryParams& params);

// Base64 of HMAC-SHA1(key = secret + "&", string to sign). `params` without
// "Signature".
std::string aliyun_signature(const QueryParams& params, std::string_view access_key_secret);

// How a token fetch during a job asks again: the job's policy and stop
// request, and the log and segment number of its retry lines.
struct TokenFetchRetry {
    const RetryPolicy& policy;
    const std::stop_token& stop;
    std::function<void(const std::string&)> log;
    int segment_no = 1;
};

// The token that a signed GET of ALIYUN_TOKEN_PATH on `token_base_url`
// (scheme://host[:port]) gives, its Timestamp from `clock.now` and its
// SignatureNonce from `clock.nonce` (time-out 10 s); none when `ak` or `sk`
// is empty (no request is made) or the answer is not 200 with a token; then
// `refusal` (may be null) gets why: the service's own "Message" and "Code",
// the status and the start of the body, or the transport error, the secret
// masked. `expires` (may be null) gets when a token given expires, from the
// answer's "ExpireTime" (the epoch when it has none). Without `retry` the
// request is made once; with it, one that gives no response, 429 or 5xx is
// asked again, and a stop during a request or a wait ends the fetch with
// JobStopped. Blocking; any thread.
std::optional<std::string>
request_aliyun_token(HttpClient& http, const std::string& token_base_url, const std::string& region,
                     const ServiceClock& clock, const std::string& ak, const std::string& sk,
                     const TokenFetchRetry* retry = nullptr, std::string* refusal = nullptr,
                     std::chrono::system_clock::time_point* expires = nullptr);

// The token fetch for callers without a test seam (the desktop menu command):
// the curl client, the token host of `region` (QIRAVOX_ALIYUN_TOKEN_URL
// overrides it) and the system clock, with the request and results of
// request_aliyun_token. Writes no settings and logs nothing. Throws
// AppError only when the HTTP component is unavailable. Blocking: one
// request of up to 10 s; any thread.
std::optional<std::string> fetch_aliyun_token(const std::string& region, const std::string& ak,
                                              const std::string& sk,
                                              std::string* refusal = nullptr);

// The curl client; throws AppError saying the HTTP component is missing when
// there is none.
std::shared_ptr<HttpClient> require_http_client();

} // namespace qiravox
