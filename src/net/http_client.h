// One standalone HTTP request and its answer. The client never throws for
// transport failures: they come back as `error` with the library's own text.
// A request ends at once when its stop token is requested, by throwing
// JobStopped: a stopped request has no answer to give back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiravox {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A request body made piece by piece while it is sent, for bodies too large
// to hold at once. `read` fills up to `max` bytes at `dest` and returns how
// many it wrote; it is called until `size` bytes have been given. It may
// throw; the send then fails with the exception's text. One use only.
struct HttpBodySource {
    std::uint64_t size = 0;
    std::function<std::size_t(char* dest, std::size_t max)> read;
};

// What a request takes of an answer unless it says otherwise: recognition
// and token answers are a few kilobytes.
inline constexpr std::size_t DEFAULT_MAX_ANSWER_BYTES = 4u << 20;
// The headers of one answer, together.
inline constexpr std::size_t MAX_ANSWER_HEADER_BYTES = 256u << 10;

struct HttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;
    HttpHeaders headers;
    std::string body;                            // sent from this buffer, never copied
    std::shared_ptr<HttpBodySource> body_source; // when set, sent in place of `body`
    // The request fails when nothing moves (no byte sent or received) for
    // this long, in whole seconds (at least one).
    std::chrono::milliseconds timeout{30000};
    // The cap of the whole request, when the caller wants one longer than
    // whole_request_cap gives; zero: none of its own.
    std::chrono::milliseconds total_timeout{0};
    std::stop_token stop; // ends the request at once, answer or not
    // The request fails once the answer's body grows past this, rather than
    // filling memory with what a broken proxy or a hostile peer sends.
    std::size_t max_answer_bytes = DEFAULT_MAX_ANSWER_BYTES;
};

// Why no response arrived, coarse enough to decide whether asking again can
// help. `Other` covers everything a second try would meet again (a bad URL,
// a refused certificate, a failing body source).
enum class HttpFailure {
    None,              // a response arrived
    ConnectionRefused, // nothing listening, or the host unreachable
    ConnectionReset,   // the connection broke while sending or receiving
    Dns,               // the host name did not resolve
    TlsHandshake,      // the TLS handshake failed (not a refused certificate)
    Timeout,
    Other,
};

struct HttpResponse {
    long status = 0;     // 0 when no response arrived
    HttpHeaders headers; // in arrival order
    std::string body;
    std::string error;                       // transport error text; empty when a response arrived
    HttpFailure failure = HttpFailure::None; // set together with `error`

    bool transport_ok() const { return error.empty(); }
    // First header of that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
};

// The slowest upload speed that a request is given time for, in bytes per
// second: a line that keeps moving at this speed never hits the cap.
inline constexpr std::uint64_t SLOWEST_UPLOAD_BYTES_PER_SECOND = 32000;

// How long the whole of `request` may take: its stall limit plus the time
// its body takes at SLOWEST_UPLOAD_BYTES_PER_SECOND, or its own
// `total_timeout` when that is longer. Pure; any thread.
std::chrono::milliseconds whole_request_cap(const HttpRequest& request);

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Sends one request with no kept connection. Throws JobStopped when the
    // request's stop token ends it (also before it begins). Worker thread;
    // blocking.
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The libcurl client (TLS verification always on; connecting never takes
// longer than 15 s).
std::shared_ptr<HttpClient> make_curl_client();

} // namespace qiravox
