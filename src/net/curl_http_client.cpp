#include "common/stop.h"
#include "net/http_client.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>

namespace qiravox {

namespace {

// Connecting never waits longer than this, whatever the request's time-out.
constexpr std::chrono::milliseconds CONNECT_TIMEOUT{15000};

// How long one wait for network activity may last before the loop looks
// again; a stop wakes it at once.
constexpr int POLL_MS = 1000;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// Keeps an easy handle in a multi handle for one scope.
class Attached {
  public:
    Attached(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy) {
        m_ok = curl_multi_add_handle(multi, easy) == CURLM_OK;
    }
    ~Attached() {
        if (m_ok)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    bool ok() const { return m_ok; }

  private:
    CURLM* m_multi;
    CURL* m_easy;
    bool m_ok = false;
};

struct Outcome {
    CURLcode code = CURLE_OK;
    bool stopped = false;
    std::string multi_error; // a failure of the multi interface itself
};

// Runs the transfer of `easy` until it ends or `stop` is requested. The wait
// for network activity is woken by the stop, so a request that hangs ends at
// once, whichever phase it is in.
Outcome perform(CURL* easy, const std::stop_token& stop) {
    Outcome outcome;
    const MultiPtr multi(curl_multi_init());
    if (!multi) {
        outcome.multi_error = "curl_multi_init failed";
        return outcome;
    }
    const Attached attached(multi.get(), easy);
    if (!attached.ok()) {
        outcome.multi_error = "curl_multi_add_handle failed";
        return outcome;
    }
    const std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    for (int running = 1;;) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            return outcome;
        }
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc == CURLM_OK && running > 0)
            mc = curl_multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr);
        if (mc != CURLM_OK) {
            outcome.multi_error = curl_multi_strerror(mc);
            return outcome;
        }
        if (running == 0)
            break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
            outcome.code = msg->data.result;
    return outcome;
}

// The stall limit in whole seconds, at least one.
long stall_seconds(std::chrono::milliseconds timeout) {
    return std::max(1L, static_cast<long>((timeout.count() + 999) / 1000));
}
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

bool append_line(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr)
        return false;
    (void)list.release(); // `grown` still holds the old nodes
    list.reset(grown);
    return true;
}

std::string_view strip_line(std::string_view s) {
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// "4 MB", "512 KB": a limit as the user reads it.
std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20))
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(std::max<std::size_t>(1, bytes >> 10)) + " KB";
}

// The answer as it arrives, each part up to its limit.
struct AnswerSink {
    HttpHeaders* headers;
    std::string* body;
    std::size_t max_body;
    std::size_t header_bytes = 0;
    std::string overflow; // why the answer was refused; empty while it is taken
};

// Every response (a redirect, a "100 Continue") starts with its status line;
// only the last response's headers are kept. No exception may cross libcurl:
// running out of memory aborts the transfer instead.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<AnswerSink*>(user);
    const std::string_view line(data, size * count);
    sink->header_bytes += line.size();
    if (sink->header_bytes > MAX_ANSWER_HEADER_BYTES) {
        sink->overflow = "应答头超过 " + size_text(MAX_ANSWER_HEADER_BYTES) + " 上限，已中止接收";
        return 0;
    }
    try {
        if (line.starts_with("HTTP/")) {
            sink->headers->clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            sink->headers->emplace_back(std::string(strip_line(line.substr(0, colon))),
                                        std::string(strip_line(line.substr(colon + 1))));
        }
    } catch (const std::exception&) {
        return 0;
    }
    return size * count;
}

struct SourceState {
    HttpBodySource* source;
    std::uint64_t left;
    std::string error;
};

// Never lets an exception cross libcurl: it aborts the transfer and the
// exception's text becomes the send's error.
size_t on_read(char* dest, size_t size, size_t count, void* user) {
    auto* state = static_cast<SourceState*>(user);
    const auto max = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, state->left));
    if (max == 0)
        return 0;
    try {
        const std::size_t n = state->source->read(dest, max);
        if (n == 0 || n > max)
            throw std::runtime_error("request body ended before its announced size");
        state->left -= n;
        return n;
    } catch (const std::exception& e) {
        state->error = e.what();
    } catch (...) {
        state->error = "request body source failed";
    }
    return CURL_READFUNC_ABORT;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<AnswerSink*>(user);
    if (size * count > sink->max_body - sink->body->size()) {
        sink->overflow = "应答超过 " + size_text(sink->max_body) + " 上限，已中止接收";
        return 0;
    }
    try {
        sink->body->append(data, size * count);
    } catch (const std::exception&) {
        return 0;
    }
    return size * count;
}

// "Name: value"; curl drops a header given as "Name:", so an empty value is
// written as "Name;".
std::string header_line(const std::string& name, const std::string& value) {
    return value.empty() ? name + ";" : name + ": " + value;
}

HttpFailure failure_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::ConnectionRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpFailure::ConnectionReset;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::Dns;
    case CURLE_SSL_CONNECT_ERROR:
        return HttpFailure::TlsHandshake;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::Timeout;
    default:
        return HttpFailure::Other;
    }
}

HttpResponse failed(std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    response.failure = HttpFailure::Other;
    return response;
}

// The request's headers, plus an empty "Expect:" so that a large body goes out
// at once instead of waiting for "100 Continue"; empty when out of memory.
SlistPtr header_list_of(const HttpRequest& request) {
    SlistPtr list;
    for (const auto& [name, value] : request.headers)
        if (!append_line(list, header_line(name, value)))
            return nullptr;
    if (!append_line(list, "Expect:"))
        return nullptr;
    return list;
}

void set_transfer_options(CURL* h, const HttpRequest& request) {
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // A request fails when nothing moves for its time-out, not when a large
    // upload simply takes longer on a slow line; the total is capped on its own.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(whole_request_cap(request).count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds(request.timeout));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(request.timeout, CONNECT_TIMEOUT).count()));
}

// A GET, a body read from its source, or a body sent from the request's own
// buffer (never copied).
void set_body(CURL* h, const HttpRequest& request, SourceState& source) {
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (request.body_source) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(source.left));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(h, CURLOPT_READDATA, &source);
    } else {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    if (request.method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

// Why a transfer that ended with `code` failed, in the words that say most:
// the body source's own error, a refused answer, or curl's text and detail.
HttpResponse transfer_failure(CURLcode code, const SourceState& source, const AnswerSink& answer,
                              bool body_started, const char* error_buffer) {
    if (!source.error.empty())
        return failed(source.error);
    // Asking again would only bring the same answer.
    if (!answer.overflow.empty())
        return failed(answer.overflow);
    // curl refuses a header line longer than it takes with this code before
    // any of the body has come.
    if (code == CURLE_OUT_OF_MEMORY && !body_started)
        return failed("应答头中有一行过长，已中止接收");
    HttpResponse response;
    response.error = curl_easy_strerror(code);
    response.failure = failure_of(code);
    if (error_buffer[0] != '\0')
        response.error += std::string(": ") + std::string(strip_line(error_buffer));
    return response;
}

class CurlHttpClient final : public HttpClient {
  public:
    HttpResponse send(const HttpRequest& request) override;
};

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
    global_init_once();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return failed("curl_easy_init failed");
    const SlistPtr header_list = header_list_of(request);
    if (!header_list)
        return failed("curl_slist_append failed");
    CURL* h = easy.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    set_transfer_options(h, request);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    SourceState source{
        request.body_source.get(), request.body_source ? request.body_source->size : 0, {}};
    set_body(h, request, source);

    HttpResponse response;
    AnswerSink answer{&response.headers, &response.body, request.max_answer_bytes, 0, {}};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

    const Outcome outcome = perform(h, request.stop);
    if (outcome.stopped)
        throw JobStopped{};
    if (!outcome.multi_error.empty())
        return failed(outcome.multi_error);
    if (outcome.code != CURLE_OK)
        return transfer_failure(outcome.code, source, answer, !response.body.empty(), error_buffer);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace

std::shared_ptr<HttpClient> make_curl_client() {
    return std::make_shared<CurlHttpClient>();
}

} // namespace qiravox
