/*
 * Builds the recognition POST for one piece of audio and turns the gateway's answer into a verdict
 * and, for a good answer, its text. The HTTP status and the body's own "status" are judged
 * together, since either can report a failure. Nothing is kept between calls: each reader parses
 * the body again from the HttpResponse it is given. aliyun_result_text looks at neither status, so
 * it belongs after aliyun_classify has returned Done.
 */
#include "providers/aliyun/aliyun_protocol.h"

#include "common/app_error.h"
#include "common/json_read.h"
#include "common/text_util.h"
#include "providers/aliyun/aliyun_token.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace qiravox {

namespace {

using Json = nlohmann::ordered_json;

constexpr int STATUS_SUCCESS = 20000000;
constexpr int STATUS_TOKEN_INVALID = 40000001;
constexpr int STATUS_TOO_MANY_REQUESTS = 40000005;

// What a log line or a message shows of an answer or one of its values.
constexpr std::size_t MAX_SHOWN_CHARS = 1200;
constexpr std::size_t MAX_BODY_CHARS = 200;

// Gives compact JSON on one line with non-ASCII text left readable. Bytes that are not valid UTF-8
// are replaced; the library's default handler would throw on them in the middle of building a
// message.
std::string dump_text(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The numeric "status" of an answer body; none when the body is not a JSON
// object or its status is not a number.
std::optional<double> status_of(const Json& data) {
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find("status");
    if (it == data.end() || !it->is_number())
        return std::nullopt;
    // Integer and floating-point values both end up as a double, which holds eight-digit statuses
    // exactly, so comparing with the int constants is reliable.
    return it->get<double>();
}

bool refuses_token(const HttpResponse& resp, const Json& data) {
    const std::optional<double> status = status_of(data);
    if (status == STATUS_TOKEN_INVALID)
        return true;
    // An empty optional differs from every constant, so a 403 with an HTML page as its body counts
    // as a refusal, while a 403 carrying 40000005 does not.
    return (resp.status == 401 || resp.status == 403) && status != STATUS_TOO_MANY_REQUESTS;
}

// Server-side errors are the 5xxxxxxx statuses.
bool is_server_error(std::optional<double> status) {
    // The upper bound is exclusive: 59999999 is a server error, 60000000 is not.
    return status && *status >= 50000000.0 && *status < 60000000.0;
}

std::string status_text(const Json& data, const Secrets& secrets) {
    const auto it = data.find("status");
    if (it == data.end())
        return "null";
    // A status sent as a string is shown without JSON quotes; a value of another kind is shown as
    // its JSON.
    return log_excerpt(it->is_string() ? it->get<std::string>() : dump_text(*it), MAX_BODY_CHARS,
                       secrets);
}

// Prefers the service's own "message"; when that is missing, empty or not a string, falls back to
// the HTTP status and a much shorter cut of the raw body.
std::string refusal_text(const HttpResponse& resp, const Json& data, const Secrets& secrets) {
    if (data.is_object()) {
        const auto it = data.find("message");
        if (it != data.end() && it->is_string() && !it->get<std::string>().empty())
            return log_excerpt(it->get<std::string>(), MAX_SHOWN_CHARS, secrets);
    }
    return "HTTP " + std::to_string(resp.status) + " " +
           log_excerpt(resp.body, MAX_BODY_CHARS, secrets);
}

} // namespace

HttpRequest aliyun_gateway_request(const std::string& gateway_base_url, const std::string& appkey,
                                   const std::string& token, const std::string& audio,
                                   std::chrono::milliseconds timeout,
                                   const AliyunRequestOptions& options, std::string_view format) {
    HttpRequest req;
    req.method = "POST";
    // The appkey is encoded because it is joined into the query; `format` goes in as it stands and
    // must already be fit for a URL. The tail brings its own leading "&".
    req.url = gateway_base_url + "/stream/v1/asr?appkey=" + aliyun_percent_encode(appkey) +
              "&format=" + std::string(format) + std::string(ALIYUN_GATEWAY_QUERY_TAIL);
    if (!options.vocabulary_id.empty())
        req.url += "&vocabulary_id=" + aliyun_percent_encode(options.vocabulary_id);
    if (!options.customization_id.empty())
        req.url += "&customization_id=" + aliyun_percent_encode(options.customization_id);
    req.headers = {{"X-NLS-Token", token},
                   {"Content-Type", "application/octet-stream"},
                   {"Accept", "application/json"}};
    req.body = audio;
    req.timeout = timeout;
    return req;
}

bool aliyun_refuses_token(const HttpResponse& resp) {
    // The body is parsed only when a response arrived.
    return resp.transport_ok() && refuses_token(resp, parse_untrusted_json(resp.body).value);
}

// The order of the checks decides the verdict. The body's status goes before transport_verdict, so
// an HTTP 500 whose body says 40000001 ends as refused credentials, not as a server failure to be
// asked again.
Verdict aliyun_classify(const HttpResponse& resp, const Secrets& secrets) {
    // The dereference relies on transport_verdict giving a value whenever the transport failed.
    if (!resp.transport_ok())
        return {transport_verdict(resp)->kind, mask_secrets(resp.error, secrets)};
    const ParsedJson parsed = parse_untrusted_json(resp.body);
    const Json& data = parsed.value;
    const std::optional<double> status = status_of(data);
    // Both conditions are needed: a 200 whose body reports another status falls through to the
    // checks below.
    if (resp.status == 200 && status == STATUS_SUCCESS)
        return {};
    if (refuses_token(resp, data))
        return {AnswerKind::CredentialsRefused,
                "阿里云鉴权失败：" + refusal_text(resp, data, secrets)};
    if (status == STATUS_TOO_MANY_REQUESTS)
        return {AnswerKind::RateLimited, "status=" + status_text(data, secrets)};
    if (is_server_error(status))
        return {AnswerKind::Transient, "status=" + status_text(data, secrets)};
    if (const std::optional<Verdict> v = transport_verdict(resp))
        return *v;
    if (resp.status != 200)
        return {AnswerKind::Permanent, "http " + std::to_string(resp.status) + " body=" +
                                           log_excerpt(resp.body, MAX_BODY_CHARS, secrets)};
    // The HTTP status is 200 from here on. Excessive nesting is tested before the object check so
    // that it gets its own message.
    if (parsed.fault == JsonFault::too_deep)
        return {AnswerKind::Permanent, "阿里云返回格式错误：JSON 嵌套过深。"};
    if (!data.is_object())
        return {AnswerKind::Permanent, "阿里云返回的内容不是 JSON 对象。"};
    // What remains is an object whose status is missing or matches no case above; without a status
    // the text starts "status=null".
    return {AnswerKind::Permanent, "status=" + status_text(data, secrets) +
                                       " msg=" + log_excerpt(resp.body, MAX_SHOWN_CHARS, secrets)};
}

std::string aliyun_result_text(const HttpResponse& resp) {
    // Kept in a local because `it` and `result` point into it.
    const Json data = parse_untrusted_json(resp.body).value;
    const auto it = data.is_object() ? data.find("result") : data.end();
    if (it == data.end() || it->is_null())
        return {};
    const Json& result = *it;
    if (result.is_string())
        return trim(result.get<std::string>());
    if (!result.is_array())
        throw AppError("阿里云返回的 result 格式无法识别。");
    std::string joined;
    // Elements that are not strings are written as JSON: ["a", 1] gives "a 1". An empty list gives
    // an empty text.
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += result[i].is_string() ? result[i].get<std::string>() : dump_text(result[i]);
    }
    // Empty elements at either end leave stray blanks, which go here: ["", "a"] is joined as " a"
    // and returned as "a".
    return trim(joined);
}

} // namespace qiravox
