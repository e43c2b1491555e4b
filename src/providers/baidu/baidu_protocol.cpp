/*
 * Builds the Baidu token and recognition requests and turns the HTTP responses into tokens, texts
 * and retry verdicts. Token responses are read by token_of, which both baidu_read_token and
 * baidu_token_verdict use, so they agree on what counts as a token. A recognition response first
 * goes through baidu_answer; the resulting BaiduAnswer then feeds baidu_classify, which picks the
 * verdict, and its `value` can go to baidu_read_answer for the text. Nothing is kept between
 * calls.
 */
#include "providers/baidu/baidu_protocol.h"

#include "common/app_error.h"
#include "common/json_read.h"
#include "common/text_util.h"
#include "net/crypto.h"

#include <charconv>

namespace qiravox {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t MAX_CONTENT_CHARS = 300;
// What a log line or a message shows of an answer.
constexpr std::size_t MAX_SHOWN_CHARS = 1200;

// The replace handler swaps invalid UTF-8 for U+FFFD; with the default strict handler dump would
// throw on such bytes, for example in a transport error's text.
std::string json_text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The body as a JSON value; null when it is not JSON or nests too deeply.
Json body_json(const HttpResponse& http) {
    return parse_untrusted_json(http.body).value;
}

// Takes the first non-empty string among the three keys, the most descriptive first, and falls
// back to the HTTP status when the body is no object or has none of them.
std::string token_error_description(const HttpResponse& http, const Secrets& secrets) {
    const Json doc = body_json(http);
    if (doc.is_object()) {
        for (const char* key : {"error_description", "error_msg", "error"}) {
            const auto it = doc.find(key);
            if (it != doc.end() && it->is_string() && !it->get<std::string>().empty())
                return log_excerpt(it->get<std::string>(), MAX_SHOWN_CHARS, secrets);
        }
    }
    return "HTTP " + std::to_string(http.status) + "，应答中没有 access_token";
}

std::string url_encode(std::string_view s) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a signed char above 0x7F would give a negative index into HEX.
    // Each byte is encoded on its own, so "+" (0x2B) becomes "%2B" and a three-byte UTF-8
    // character becomes three escapes.
    for (const unsigned char c : s) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0x0F]);
        }
    }
    return out;
}

// An empty or non-string "access_token" counts as no token, so the callers go on to their error
// branches.
std::optional<std::string> token_of(const HttpResponse& http) {
    const Json doc = body_json(http);
    if (doc.is_object()) {
        const auto it = doc.find("access_token");
        if (it != doc.end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

std::string refused_keys_message(const HttpResponse& http, const Secrets& secrets) {
    return "百度云鉴权失败，请检查 API Key 和 Secret Key：" +
           token_error_description(http, secrets);
}

// A redirect is the doing of whatever stands between this computer and the
// token service (a proxy, a captive portal), not an answer about the keys.
bool is_redirect(const HttpResponse& http) {
    return http.transport_ok() && http.status >= 300 && http.status <= 399;
}

std::string redirect_message(const HttpResponse& http, const Secrets& secrets) {
    return "百度云获取访问令牌失败：请求被重定向（HTTP " + std::to_string(http.status) + "）到 " +
           log_excerpt(http.header("Location").value_or("（未给出地址）"), MAX_SHOWN_CHARS,
                       secrets) +
           "，请检查网络代理或网关";
}

} // namespace

int baidu_dev_pid(const std::string& model_name) {
    for (const auto& m : BAIDU_DEV_PID_MAP)
        if (m.name == model_name)
            return m.dev_pid;
    return BAIDU_DEFAULT_DEV_PID;
}

std::string baidu_asr_path(int dev_pid) {
    return dev_pid == BAIDU_PRO_DEV_PID ? "/pro_api" : "/server_api";
}

HttpRequest baidu_token_request(const std::string& oauth_base, const std::string& api_key,
                                const std::string& secret_key) {
    HttpRequest req;
    req.method = "POST";
    // Keys pasted with surrounding blanks are accepted, as Baidu's own SDK does.
    req.url = oauth_base + "/oauth/2.0/token?grant_type=client_credentials&client_id=" +
              url_encode(trim(api_key)) + "&client_secret=" + url_encode(trim(secret_key));
    return req;
}

Secrets baidu_secrets(const std::string& api_key, const std::string& secret_key,
                      const std::string& token) {
    // Views into the arguments, which must outlive the result.
    return {api_key, secret_key, trim_view(api_key), trim_view(secret_key), token};
}

std::chrono::seconds baidu_token_lifetime(const HttpResponse& http) {
    const Json doc = body_json(http);
    // For a body that is not an object the iterator is already end(), so the next test returns
    // before anything is dereferenced.
    const auto it = doc.is_object() ? doc.find("expires_in") : doc.end();
    // A lifetime sent as a string or a fraction, or one that is zero or negative, also reads as
    // unknown.
    if (it == doc.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0)
        return std::chrono::seconds(0);
    return std::chrono::seconds(it->get<std::int64_t>());
}

// Goes by the body once a response has arrived: a token is accepted whatever the status, while
// baidu_token_verdict lets transport_verdict judge first.
std::string baidu_read_token(const HttpResponse& http, const Secrets& secrets) {
    if (!http.transport_ok())
        throw AppError("百度云获取访问令牌失败：" + mask_secrets(http.error, secrets));
    if (std::optional<std::string> token = token_of(http))
        return std::move(*token);
    if (is_redirect(http))
        throw AppError(redirect_message(http, secrets));
    throw AppError(refused_keys_message(http, secrets));
}

Verdict baidu_token_verdict(const HttpResponse& http, const Secrets& secrets) {
    if (const std::optional<Verdict> v = transport_verdict(http))
        return {v->kind, "百度云获取访问令牌失败：" + mask_secrets(v->reason, secrets)};
    if (token_of(http))
        return {};
    // Tested before the refusal below; otherwise a proxy's redirect would be reported as wrong
    // keys.
    if (is_redirect(http))
        return {AnswerKind::Permanent, redirect_message(http, secrets)};
    return {AnswerKind::CredentialsRefused, refused_keys_message(http, secrets)};
}

HttpRequest baidu_asr_request(const std::string& asr_base, const std::string& token, int dev_pid,
                              int rate, const std::string& wav_bytes,
                              std::optional<std::int64_t> lm_id) {
    Json body;
    body["format"] = "wav";
    body["rate"] = rate;
    body["channel"] = 1;
    body["cuid"] = BAIDU_CUID;
    body["token"] = token;
    body["dev_pid"] = dev_pid;
    if (lm_id)
        body["lm_id"] = *lm_id;
    body["speech"] = base64_encode(wav_bytes);
    // The size of the raw WAV, not of its base64 text: 32044 bytes are sent as 42728 characters,
    // yet "len" stays 32044.
    body["len"] = wav_bytes.size();
    HttpRequest req;
    req.method = "POST";
    req.url = asr_base + baidu_asr_path(dev_pid);
    req.headers = {{"Content-Type", "application/json"}};
    req.body = json_text(body);
    return req;
}

std::optional<std::int64_t> baidu_lm_id(const std::string& setting) {
    const std::string text = trim(std::string_view(setting));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars alone would accept "-5" and stop quietly after the 12 of "12a"; the digit test
    // rejects both. A number above the 64-bit range, such as 9223372036854775808, is caught by
    // `error`.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

BaiduAnswer baidu_answer(const HttpResponse& http, const Secrets& secrets) {
    BaiduAnswer answer;
    if (!http.transport_ok()) {
        // Only `shown` is masked; `value` keeps the raw error text, so messages must be built from
        // `shown`. The map has no "err_no", which baidu_read_answer reports as a warning.
        answer.value = Json{{"error_code", "SDK108"}, {"error_msg", http.error}};
        answer.shown = log_excerpt(json_text(answer.value), MAX_SHOWN_CHARS, secrets);
        return answer;
    }
    ParsedJson parsed = parse_untrusted_json(http.body);
    if (parsed.fault == JsonFault::too_deep) {
        answer.shown = "百度云返回格式错误：JSON 嵌套过深。";
        answer.value = Json{{"content", answer.shown}};
        return answer;
    }
    answer.value = parsed.ok() ? std::move(parsed.value)
                               : Json{{"content", log_excerpt(http.body, MAX_CONTENT_CHARS)}};
    answer.shown = log_excerpt(http.body, MAX_SHOWN_CHARS, secrets);
    return answer;
}

// An answer that is not an object gives an empty text without a warning. Code 3301 does set
// `warn`, although baidu_classify counts it as Done, so a caller can still tell silence from
// recognised text.
BaiduReading baidu_read_answer(const Json& answer) {
    if (!answer.is_object())
        return {};
    const auto err = answer.find("err_no");
    // Compared as a double, so 0 and 0.0 both pass; the string "0" does not and sets the warning.
    if (err == answer.end() || !err->is_number() || err->get<double>() != 0.0)
        return {"", true};
    std::string joined;
    const auto result = answer.find("result");
    if (result != answer.end() && result->is_array())
        for (const auto& piece : *result)
            if (piece.is_string())
                joined += piece.get<std::string>();
    return {trim(joined), false};
}

Verdict baidu_classify(const HttpResponse& http, const BaiduAnswer& answer,
                       const Secrets& secrets) {
    // Comes before the body is looked at, so a 503 is judged by its status even if it carries an
    // "err_no".
    if (std::optional<Verdict> v = transport_verdict(http))
        return {v->kind, mask_secrets(v->reason, secrets)};
    const std::string& rendered = answer.shown;
    const Json& value = answer.value;
    const auto err = value.is_object() ? value.find("err_no") : value.end();
    if (err == value.end() || !err->is_number_integer())
        return {AnswerKind::Permanent, rendered};
    switch (err->get<long long>()) {
    case 0:
    case BAIDU_NO_CLEAR_SPEECH:
        return {};
    case 3302:
        return {AnswerKind::CredentialsRefused, "百度云鉴权失败：" + rendered};
    case 3303: // the back end is busy
    case 3307: // the back end failed to recognise
    case 3313: // the back end timed out parsing
    case 3315: // the back end timed out processing
        return {AnswerKind::Transient, rendered};
    // Kept apart from the busy codes above so that the caller can tell too many requests from a
    // server fault.
    case 3304:
        return {AnswerKind::RateLimited, rendered};
    default:
        return {AnswerKind::Permanent, rendered};
    }
}

} // namespace qiravox
