#include "providers/doubao/doubao_routes.h"

#include "common/app_error.h"
#include "common/log_text.h"
#include "common/text_util.h"
#include "net/service_urls.h"

#include <algorithm>
#include <string_view>

namespace qiravox {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t ERROR_BODY_CHARS = 1200;

std::chrono::milliseconds seconds_to_ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

// A request that got no answer ends the recognition with the client's text.
void require_answer(const HttpResponse& resp) {
    if (!resp.transport_ok())
        throw AppError(resp.error);
}

// The caller's secrets: a service may echo the request headers in what it
// answers, and every failure message and log line goes through these.
Secrets secrets_of(const DoubaoCredentials& credentials) {
    return {credentials.access_token, credentials.api_key};
}

// What a message shows of an answer's body or header: cut, printable, and
// without the caller's secrets (masked before any failure leaves a route).
std::string shown(std::string_view text, const Secrets& secrets = {}) {
    return log_excerpt(text, ERROR_BODY_CHARS, secrets);
}

std::string http_failure(const std::string& what, const HttpResponse& resp,
                         const Secrets& secrets) {
    return what + " HTTP " + std::to_string(resp.status) + "：" +
           shown(trim_view(resp.body), secrets);
}

[[noreturn]] void fail_http(const std::string& what, const HttpResponse& resp,
                            const Secrets& secrets) {
    throw AppError(http_failure(what, resp, secrets));
}

nlohmann::ordered_json parse_or_fail(const std::string& what, const HttpResponse& resp,
                                     const Secrets& secrets) {
    auto parsed = parse_doubao_body(resp.body);
    if (!parsed)
        throw AppError(what + shown(resp.body, secrets));
    return std::move(*parsed);
}

std::string status_code_of(const HttpResponse& resp) {
    return shown(resp.header("X-Api-Status-Code").value_or(""));
}

std::string status_msg_of(const HttpResponse& resp) {
    return shown(resp.header("X-Api-Message").value_or(""));
}

// Runs one route with its failure messages and log lines freed of the
// caller's secrets.
DoubaoResult masking_secrets(const DoubaoCredentials& credentials, const LogFn& log_fn,
                             const std::function<DoubaoResult(const LogFn&)>& route) {
    const Secrets secrets = secrets_of(credentials);
    const LogFn masked_log = [&](const std::string& line) {
        if (log_fn)
            log_fn(mask_secrets(line, secrets));
    };
    try {
        return route(log_fn ? masked_log : LogFn{});
    } catch (const AppError& e) {
        throw AppError(mask_secrets(e.what(), secrets), e.fix());
    }
}

bool in_progress(const std::string& code) {
    return code.empty() || code == "20000001" || code == "20000002";
}

// Final codes: the task is done, so an answer without utterances will not
// gain any by asking again.
bool finished(const std::string& code) {
    return code == "20000000" || code == "20000003";
}

// The standard route's submit documents the audio only as a web address
// ("audio.url"); a local file goes as Base64 "data", which the service may
// refuse as an invalid parameter or, with HTTP 400, by naming the audio.
constexpr std::string_view AUDIO_BY_URL_ONLY =
    "豆包语音标准版只接受网络地址（URL）形式的音频，本地文件请把服务版本改为“极速版”。";

bool mentions_audio(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text.find("audio") != std::string::npos;
}

// The service's refusal of a request id it has seen ("重复请求"): the task
// exists already, whatever its audio.
bool repeated_request(const HttpResponse& submit) {
    return status_msg_of(submit).find("重复请求") != std::string::npos;
}

bool refuses_local_audio(const HttpResponse& submit) {
    if (repeated_request(submit))
        return false;
    if (status_code_of(submit) == "45000001")
        return true;
    return submit.status == 400 &&
           (mentions_audio(status_msg_of(submit)) || mentions_audio(submit.body));
}

std::string with_sentence(std::string message, std::string_view sentence) {
    if (!message.ends_with("。"))
        message += message.ends_with('.') ? " " : "。";
    return message + std::string(sentence);
}

// An accepted submit passes; a refused one ends the recognition with the
// service's code and message.
void check_submit(const HttpResponse& submit, const Secrets& secrets) {
    const std::string code = status_code_of(submit);
    const std::string msg = status_msg_of(submit);
    std::string failure;
    if (submit.status >= 400)
        failure = http_failure("豆包语音标准版提交失败", submit, secrets);
    else if (!code.empty() && code != "20000000")
        failure = trim(std::string_view("豆包语音标准版提交失败：" + code + " " + msg));
    else
        return;
    if (!refuses_local_audio(submit))
        throw AppError(failure);
    // An HTTP refusal without a body: the status headers say why.
    if (failure.ends_with("："))
        failure = trim(std::string_view(failure + code + " " + msg));
    throw AppError(with_sentence(std::move(failure), AUDIO_BY_URL_ONLY), ErrorFix::settings);
}

// What the retry lines call each request.
constexpr const char* FLASH_REQUEST = "豆包语音识别请求";
constexpr const char* SUBMIT_REQUEST = "豆包语音标准版提交";
constexpr const char* QUERY_REQUEST = "豆包语音标准版查询";

// `send` once per try until an answer not worth asking for again. Throws
// JobStopped when a stop ends a request or a back-off wait.
HttpResponse send_with_retries(const ServiceSeam& seam, const std::stop_token& stop,
                               const LogFn& log_fn, const std::string& what,
                               const std::function<HttpResponse()>& send) {
    HttpResponse resp;
    ask_with_retries(seam.retry, stop, log_fn, what, [&] {
        resp = send();
        return doubao_verdict(resp);
    });
    return resp;
}

// A failed submit whose task may exist all the same: its answer was lost
// after the request may have arrived (a time-out, a reset, a server error).
// One that got no connection at all (refused, DNS, TLS handshake) never
// arrived; one the service refused in its answer (429, "server busy")
// created nothing.
bool answer_lost(const HttpResponse& resp) {
    if (!resp.transport_ok())
        return resp.failure != HttpFailure::ConnectionRefused && resp.failure != HttpFailure::Dns &&
               resp.failure != HttpFailure::TlsHandshake;
    return resp.status >= 500 && status_code_of(resp).empty();
}

bool has_utterances(const HttpResponse& resp) {
    try {
        const auto parsed = parse_doubao_body(resp.body);
        return parsed && doubao_has_utterances(*parsed);
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

Verdict doubao_verdict(const HttpResponse& resp) {
    if (std::optional<Verdict> v = transport_verdict(resp))
        return *v;
    if (status_code_of(resp) == "55000031" && !has_utterances(resp))
        return {AnswerKind::RateLimited, trim(std::string_view("55000031 " + status_msg_of(resp)))};
    return {};
}

ServiceSeam doubao_seam() {
    return {.http = make_curl_client(),
            .base_url = doubao_base_url(),
            .auth_url = {},
            .request_timeout = std::chrono::seconds(600)};
}

namespace {

HttpResponse post_json(HttpClient* client, HttpRequest request, const std::string& url,
                       const HttpHeaders& headers, std::chrono::milliseconds timeout,
                       std::stop_token stop) {
    if (client == nullptr)
        throw AppError("缺少 HTTP 组件，无法发送豆包语音请求。");
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    request.timeout = timeout;
    request.stop = std::move(stop);
    request.max_answer_bytes = DOUBAO_MAX_ANSWER_BYTES;
    return client->send(request);
}

// The request that carries the recording: its stall limit is the request
// time-out, its whole the upload time-out.
HttpResponse post_recording(const ServiceSeam& seam, const std::string& url,
                            const HttpHeaders& headers, std::shared_ptr<HttpBodySource> payload,
                            const std::stop_token& stop) {
    HttpRequest request;
    request.body_source = std::move(payload);
    request.total_timeout = std::max(seam.upload_timeout, seam.request_timeout);
    return post_json(seam.http.get(), std::move(request), url, headers, seam.request_timeout, stop);
}

} // namespace

HttpResponse _doubao_post_json(HttpClient* client, const std::string& url,
                               const HttpHeaders& headers, std::string payload, double timeout,
                               std::stop_token stop) {
    HttpRequest request;
    request.body = std::move(payload);
    return post_json(client, std::move(request), url, headers, seconds_to_ms(timeout),
                     std::move(stop));
}

namespace {

DoubaoResult flash_route(const ServiceSeam& seam, const DoubaoAudio& media_path,
                         const DoubaoCredentials& credentials, const std::string& resource_id,
                         const std::string& language, const LogFn& log_fn,
                         const std::stop_token& stop, const DoubaoRequestOptions& options) {
    throw_if_stopped(stop);
    // The body is made while it is sent, so every try makes it anew; the
    // first is made before the log line, so an unreadable file fails first.
    auto body = doubao_flash_body(credentials.app_id, media_path, language, options);
    if (log_fn)
        log_fn("[DOUBAO] 请求豆包语音（极速版）：resource_id=" + resource_id);
    // Every try is a request of its own, with an id of its own.
    const HttpResponse resp = send_with_retries(seam, stop, log_fn, FLASH_REQUEST, [&] {
        auto this_body = body
                             ? std::move(body)
                             : doubao_flash_body(credentials.app_id, media_path, language, options);
        return post_recording(seam, seam.base_url + DOUBAO_FLASH_ENDPOINT,
                              _doubao_headers(credentials, resource_id, seam.clock.uuid()),
                              std::move(this_body), stop);
    });
    require_answer(resp);
    if (resp.status >= 400)
        fail_http("豆包语音识别失败", resp, secrets_of(credentials));
    const nlohmann::ordered_json obj =
        parse_or_fail("豆包语音返回不是 JSON：", resp, secrets_of(credentials));
    return _parse_doubao_result(obj, status_code_of(resp), status_msg_of(resp));
}

HttpResponse query(const ServiceSeam& seam, const HttpHeaders& headers,
                   const std::stop_token& stop) {
    return _doubao_post_json(seam.http.get(), seam.base_url + DOUBAO_STANDARD_QUERY_ENDPOINT,
                             headers, "{}",
                             static_cast<double>(seam.request_timeout.count()) / 1000.0, stop);
}

// Whether a query's answer shows that the task of its id exists.
bool task_exists(const HttpResponse& resp) {
    if (!resp.transport_ok() || resp.status >= 400)
        return false;
    const std::string code = status_code_of(resp);
    return in_progress(code) || finished(code) || has_utterances(resp);
}

// Submits the task and returns the request id it has on the service. The
// submit creates a task keyed by its id, so a submit whose answer was lost
// (answer_lost) is followed by a query of the same id first: a task that
// exists is the submitted one. Only a submit that surely created nothing,
// or whose id the service does not know, goes out again, with a fresh id. Throws AppError for a
// refused submit, after the retries of a failing one, and JobStopped.
std::string submit_task(const ServiceSeam& seam, const DoubaoAudio& media_path,
                        const DoubaoCredentials& credentials, const std::string& resource_id,
                        const std::string& language, const LogFn& log_fn,
                        const std::stop_token& stop, const DoubaoRequestOptions& options) {
    auto body = doubao_submit_body(credentials.app_id, media_path, language, options);
    if (log_fn)
        log_fn("[DOUBAO] 提交豆包语音（标准版）：resource_id=" + resource_id);
    std::string id;
    bool lost = false;
    bool found_by_query = false;
    HttpResponse submit;
    ask_with_retries(seam.retry, stop, log_fn, SUBMIT_REQUEST, [&] {
        if (lost) {
            lost = false;
            const HttpResponse asked =
                query(seam, _doubao_headers(credentials, resource_id, id), stop);
            found_by_query = task_exists(asked);
            if (found_by_query)
                return Verdict{};
            if (const std::optional<Verdict> v = transport_verdict(asked); v && v->retryable()) {
                lost = true; // still unknown: ask again after the wait
                return *v;
            }
        }
        id = seam.clock.uuid();
        auto this_body =
            body ? std::move(body)
                 : doubao_submit_body(credentials.app_id, media_path, language, options);
        submit = post_recording(seam, seam.base_url + DOUBAO_STANDARD_SUBMIT_ENDPOINT,
                                _doubao_headers(credentials, resource_id, id), std::move(this_body),
                                stop);
        const Verdict verdict = doubao_verdict(submit);
        lost = verdict.retryable() && answer_lost(submit);
        return verdict;
    });
    if (!found_by_query) {
        require_answer(submit);
        check_submit(submit, secrets_of(credentials));
    }
    return id;
}

DoubaoResult standard_route(const ServiceSeam& seam, const DoubaoAudio& media_path,
                            const DoubaoCredentials& credentials, const std::string& resource_id,
                            const std::string& language, const LogFn& log_fn, double poll_interval,
                            double poll_timeout, const std::stop_token& stop,
                            const DoubaoRequestOptions& options) {
    const std::string id =
        submit_task(seam, media_path, credentials, resource_id, language, log_fn, stop, options);
    const HttpHeaders headers = _doubao_headers(credentials, resource_id, id);
    if (log_fn)
        log_fn("[DOUBAO] 标准版任务已提交，开始轮询结果…");

    const double timeout_s = std::max(30.0, poll_timeout == 0.0 ? 900.0 : poll_timeout);
    const double interval_s = std::max(0.5, poll_interval == 0.0 ? 2.0 : poll_interval);
    const auto deadline = seam.clock.steady_now() + seconds_to_ms(timeout_s);
    const std::string query_url = seam.base_url + DOUBAO_STANDARD_QUERY_ENDPOINT;
    for (;;) {
        const HttpResponse resp = send_with_retries(seam, stop, log_fn, QUERY_REQUEST,
                                                    [&] { return query(seam, headers, stop); });
        require_answer(resp);
        if (resp.status >= 400)
            fail_http("豆包语音标准版查询失败", resp, secrets_of(credentials));
        const nlohmann::ordered_json obj =
            parse_or_fail("豆包语音标准版查询返回不是 JSON：", resp, secrets_of(credentials));
        const std::string code = status_code_of(resp);
        const std::string msg = status_msg_of(resp);
        if (doubao_has_utterances(obj) || finished(code))
            return _parse_doubao_result(obj, code, msg);
        if (!in_progress(code))
            throw AppError(trim(std::string_view("豆包语音标准版查询失败：" + code + " " + msg)));
        if (seam.clock.steady_now() >= deadline)
            throw AppError("豆包语音标准版查询超时。");
        throw_if_stopped(stop);
        if (seam.clock.wait(seconds_to_ms(interval_s), stop))
            throw JobStopped{};
    }
}

} // namespace

DoubaoResult _transcribe_doubao_flash(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                      const DoubaoCredentials& credentials,
                                      const std::string& resource_id, const std::string& language,
                                      const LogFn& log_fn, std::stop_token stop,
                                      const DoubaoRequestOptions& options) {
    return masking_secrets(credentials, log_fn, [&](const LogFn& log) {
        return flash_route(seam, media_path, credentials, resource_id, language, log, stop,
                           options);
    });
}

DoubaoResult _transcribe_doubao_standard(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                         const DoubaoCredentials& credentials,
                                         const std::string& resource_id,
                                         const std::string& language, const LogFn& log_fn,
                                         double poll_interval, double poll_timeout,
                                         std::stop_token stop,
                                         const DoubaoRequestOptions& options) {
    return masking_secrets(credentials, log_fn, [&](const LogFn& log) {
        return standard_route(seam, media_path, credentials, resource_id, language, log,
                              poll_interval, poll_timeout, stop, options);
    });
}

} // namespace qiravox
