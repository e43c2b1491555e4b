/*
 * Translates between the program's values and the service's JSON over HTTP, in both directions. On
 * the way out, the body is built apart from the signed request, so one body can be signed again
 * with a new time. On the way back, tencent_read_answer sorts a response into a verdict, and for a
 * Done one hands over the "Response" object from which tencent_words takes the timed words. No
 * state is kept between calls.
 */
#include "providers/tencent/tencent_protocol.h"

#include "common/json_read.h"
#include "common/text_util.h"
#include "net/crypto.h"
#include "providers/model_catalogue.h"
#include "providers/tencent/tc3_signer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qiravox {

namespace {

using Json = nlohmann::ordered_json;

// Compact, on one line. Invalid UTF-8 is replaced, since dump would otherwise throw on it.
std::string json_text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What a log line or a message shows of an answer or of one of its values.
constexpr std::size_t MAX_SHOWN_CHARS = 1200;

// A member as a message shows it: cut, printable, `secrets` masked.
std::string str_member(const Json& obj, const char* key, const Secrets& secrets) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return "";
    // A string is shown without JSON quotes; a value of another type, such as a number, as its
    // JSON text.
    return log_excerpt(it->is_string() ? it->get<std::string>() : json_text(*it), MAX_SHOWN_CHARS,
                       secrets);
}

// An answer without a readable "Response" object.
TencentAnswer unreadable(const HttpResponse& http, const std::string& why) {
    // The HTTP status decides the kind where transport_verdict has an opinion, so an unparsable
    // error page from a failing server keeps that kind. Otherwise the failure is permanent.
    const std::optional<Verdict> v = transport_verdict(http);
    return {{v ? v->kind : AnswerKind::Permanent, why}, {}, {}};
}

// Times are whole milliseconds: an end rounded up past the audio's end by
// up to one is still inside it (the half beyond absorbs the conversion).
constexpr double ROUNDING_SLACK_S = 0.0015;

// A word time in ms as a number inside the audio sent, in seconds.
std::optional<double> word_seconds(const Json& word, const char* key, double sent_seconds) {
    const auto it = word.find(key);
    if (it == word.end() || !it->is_number())
        return std::nullopt;
    const double s = it->get<double>() / 1000.0;
    // The finite test is needed on its own: NaN would pass both comparisons.
    if (!std::isfinite(s) || s < 0.0 || s > sent_seconds + ROUNDING_SLACK_S)
        return std::nullopt;
    // With 2.3456 s sent, an end of 2346 ms is within the slack and is cut back to 2.3456, so no
    // word outlasts its audio.
    return std::min(s, sent_seconds) + 0.0; // + 0.0: -0 reads as 0
}

} // namespace

std::string tencent_engine_type(const std::string& model_name) {
    if (model_name == CUSTOM_MODEL_ENTRY)
        return std::string(TENCENT_DEFAULT_ENGINE);
    return model_name;
}

std::string tencent_request_body(const std::string& engine_type, int seg_index,
                                 const std::string& audio_bytes,
                                 const TencentRequestOptions& options,
                                 std::string_view voice_format) {
    Json params;
    params["EngSerViceType"] = engine_type;
    params["SourceType"] = 1;
    params["VoiceFormat"] = voice_format;
    params["UsrAudioKey"] = "seg-" + std::to_string(seg_index);
    params["Data"] = base64_encode(audio_bytes);
    // The raw size, not the encoded one: 3 audio bytes become 4 Base64 characters but count as 3
    // here.
    params["DataLen"] = audio_bytes.size();
    params["WordInfo"] = 1;
    if (!options.hotword_id.empty())
        params["HotwordId"] = options.hotword_id;
    if (!options.hotword_list.empty())
        params["HotwordList"] = options.hotword_list;
    return json_text(params);
}

std::vector<WordItem> tencent_words(const Json& response, double offset, double sent_seconds) {
    std::vector<WordItem> words;
    const auto list = response.find("WordList");
    if (list == response.end() || !list->is_array())
        return words;
    for (const Json& w : *list) {
        if (!w.is_object())
            continue;
        const auto text = w.find("Word");
        // Trimming only serves the emptiness test; the word is stored below with its spaces as
        // received.
        if (text == w.end() || !text->is_string() || trim(text->get<std::string>()).empty())
            continue;
        const auto start = word_seconds(w, "StartTime", sent_seconds);
        const auto end = word_seconds(w, "EndTime", sent_seconds);
        // A word that starts and ends at the same moment is kept.
        if (!start || !end || *end < *start)
            continue;
        // With an offset of 12.5, a start of 300 ms becomes 12.8.
        words.push_back({offset + *start, offset + *end, text->get<std::string>()});
    }
    return words;
}

std::string tencent_host(const std::string& base_url) {
    const auto scheme_end = base_url.find("://");
    // With "://" found at index 5, as after "https", the host starts at 8. Without a scheme it
    // starts at 0.
    const auto start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto end = base_url.find_first_of("/?#", start);
    return base_url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

HttpRequest tencent_build_request(const TencentCredential& cred, const std::string& region,
                                  const std::string& base_url, std::int64_t timestamp,
                                  std::string body) {
    const std::string host = tencent_host(base_url);
    const std::string content_type(TENCENT_CONTENT_TYPE);
    // Host, content type, timestamp and body must be the very values sent below, or the signature
    // won't match. The body is therefore copied here and moved into the request only afterwards.
    const Tc3Signature sig = tc3_sign({cred.secret_id,
                                       cred.secret_key,
                                       std::string(TENCENT_SERVICE),
                                       timestamp,
                                       {{"Content-Type", content_type}, {"Host", host}},
                                       body});
    HttpRequest req;
    req.method = "POST";
    // The signature covers the path "/", so the base URL must carry neither a path nor a trailing
    // slash.
    req.url = base_url + "/";
    req.headers = {{"Authorization", sig.authorization},
                   {"Content-Type", content_type},
                   {"Host", host},
                   {"X-TC-Action", std::string(TENCENT_ACTION)},
                   {"X-TC-Version", std::string(TENCENT_VERSION)},
                   {"X-TC-Timestamp", std::to_string(timestamp)}};
    if (!region.empty())
        req.headers.emplace_back("X-TC-Region", region);
    req.body = std::move(body);
    return req;
}

// Checks run from the outside in: transport, JSON depth, the "Response" object, its "Error", and
// only then the HTTP status. An "Error" object thus decides the verdict even when the status is
// itself a failure.
TencentAnswer tencent_read_answer(const HttpResponse& http, const Secrets& secrets) {
    if (!http.transport_ok())
        return {{transport_verdict(http)->kind,
                 "ClientNetworkError: " + mask_secrets(http.error, secrets)},
                {},
                {}};
    ParsedJson parsed = parse_untrusted_json(http.body);
    if (parsed.fault == JsonFault::too_deep)
        return unreadable(http, "腾讯云返回格式错误：JSON 嵌套过深。");
    Json& doc = parsed.value;
    if (!doc.is_object() || !doc.contains("Response") || !doc["Response"].is_object())
        return unreadable(http, "ServerNetworkError: HTTP " + std::to_string(http.status) +
                                    " 的应答无法解析");
    Json& response = doc["Response"];
    const auto err = response.find("Error");
    if (err != response.end() && !err->is_null()) {
        // An "Error" that isn't an object is read as an empty one: its code is "", which matches
        // no prefix below and ends as permanent.
        const Json e = err->is_object() ? *err : Json::object();
        const std::string code = str_member(e, "Code", secrets);
        // The signature carries this computer's time; the service refuses
        // one more than 5 minutes off, whatever the keys.
        if (code == "AuthFailure.SignatureExpire")
            return {{AnswerKind::CredentialsRefused,
                     "腾讯云拒绝了请求：本机时钟与标准时间相差超过 5 分钟，签名已过期，"
                     "请校准系统时间后重试（" +
                         code + "）"},
                    {},
                    {}};
        if (code.starts_with("AuthFailure"))
            return {{AnswerKind::CredentialsRefused,
                     "腾讯云鉴权失败：" + str_member(e, "Message", secrets) + "（" + code + "）"},
                    {},
                    {}};
        const std::string reason = "code:" + code +
                                   " message:" + str_member(e, "Message", secrets) +
                                   " requestId:" + str_member(response, "RequestId", secrets);
        // Matched by prefix, so a code with a further suffix after the name gets the same verdict.
        if (code.starts_with("RequestLimitExceeded"))
            return {{AnswerKind::RateLimited, reason}, {}, {}};
        if (code.starts_with("InternalError"))
            return {{AnswerKind::Transient, reason}, {}, {}};
        return {{AnswerKind::Permanent, reason}, {}, {}};
    }
    // Reached without an "Error": a status that transport_verdict objects to still fails the call,
    // though the body was readable.
    if (const std::optional<Verdict> v = transport_verdict(http))
        return {*v, {}, {}};
    // The default Verdict stands for Done. The object is moved out of the parsed document, while
    // the log text is cut from the raw body.
    return {{}, std::move(response), log_excerpt(http.body, MAX_SHOWN_CHARS, secrets)};
}

} // namespace qiravox
