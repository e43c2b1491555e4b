/*
 * Exchanges an AccessKey id and secret for a gateway token through a signed GET. signed_params
 * gathers the parameters and has them signed: they are sorted, encoded, encoded again as one
 * string and hashed with the secret. query_string writes both the signed text and the URL that is
 * sent, so the two cannot differ in encoding. request_aliyun_token repeats this for each attempt,
 * then reads the last answer as a token with its expiry or as a reason for refusal. The functions
 * keep no state between calls.
 */
#include "providers/aliyun/aliyun_token.h"

#include "common/app_error.h"
#include "common/json_read.h"
#include "common/log_text.h"
#include "common/text_util.h"
#include "net/crypto.h"
#include "net/service_urls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace qiravox {

namespace {

// What a message shows of the token service's refusal.
constexpr std::size_t MAX_REFUSAL_CHARS = 300;

// Spelled-out ranges do not depend on the C locale, as isalnum would; bytes from 0x80 up are false
// and so get encoded.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// The region becomes part of a host name; anything but letters, digits and
// "-" could send the signed request to another host.
bool is_region_name(const std::string& region) {
    // The test for empty is needed because all_of is true for an empty range. "cn-shanghai"
    // passes; "a.b" and "a/b" do not.
    return !region.empty() && std::all_of(region.begin(), region.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

QueryParams signed_params(const std::string& region, const ServiceClock& clock,
                          const std::string& ak, const std::string& sk) {
    QueryParams params = {{"Format", "JSON"},
                          {"Version", "2019-02-28"},
                          {"AccessKeyId", ak},
                          {"SignatureMethod", "HMAC-SHA1"},
                          {"Timestamp", aliyun_utc_timestamp(clock.now())},
                          {"SignatureVersion", "1.0"},
                          {"SignatureNonce", clock.nonce()},
                          {"Action", "CreateToken"},
                          {"RegionId", region}};
    // The signature is computed from the nine parameters above before it is appended, so it does
    // not cover itself. A parameter added after this line would be sent unsigned.
    params.emplace_back("Signature", aliyun_signature(params, sk));
    return params;
}

// Keeps the order it is given. Encoding names and values leaves "=" and "&" as separators only; a
// Base64 signature's "+", "/" and "=" travel as %2B, %2F and %3D.
std::string query_string(const QueryParams& params) {
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty())
            out += '&';
        out += aliyun_percent_encode(name) + '=' + aliyun_percent_encode(value);
    }
    return out;
}

// Treats a JSON null like a missing member. The pointer refers into `obj` and is valid only as
// long as that lives.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& obj, const char* name) {
    const auto it = obj.find(name);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Missing, null and values of another kind all give an empty string, so callers need one test
// before trying the next name.
std::string string_member(const nlohmann::ordered_json& obj, const char* name) {
    const nlohmann::ordered_json* v = member(obj, name);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// The token of a 200 answer: "Id" (else "id") of the "Token" (else "token")
// object, else the top-level "Id"; empty when there is none or the body has
// another shape.
std::string token_from_body(const std::string& body) {
    const auto data = parse_untrusted_json(body).value;
    if (!data.is_object())
        return {};
    const nlohmann::ordered_json* tok = member(data, "Token");
    if (tok == nullptr)
        tok = member(data, "token");
    // A "Token" that is not an object ends the search, even beside a top-level "Id". An object
    // without an id does not: {"Token":{},"Id":"y"} gives "y".
    if (tok != nullptr && !tok->is_object())
        return {};
    std::string id;
    if (tok != nullptr) {
        id = string_member(*tok, "Id");
        if (id.empty())
            id = string_member(*tok, "id");
    }
    if (id.empty())
        id = string_member(data, "Id");
    return id;
}

// When the token of a 200 answer expires: "ExpireTime" (Unix seconds) of
// its "Token" (else "token") object; the epoch when there is none, so that
// such a token is not kept.
std::chrono::system_clock::time_point expiry_from_body(const std::string& body) {
    const auto data = parse_untrusted_json(body).value;
    const nlohmann::ordered_json* tok = data.is_object() ? member(data, "Token") : nullptr;
    if (tok == nullptr && data.is_object())
        tok = member(data, "token");
    const nlohmann::ordered_json* at =
        tok != nullptr && tok->is_object() ? member(*tok, "ExpireTime") : nullptr;
    // Only a JSON integer counts; a quoted or fractional time gives the epoch, as a missing one
    // does.
    if (at == nullptr || !at->is_number_integer())
        return {};
    return std::chrono::system_clock::time_point{std::chrono::seconds(at->get<std::int64_t>())};
}

// Why an answer gave no token, as the service says it: its "Message" and
// "Code" ("ErrMsg" on some answers), else the status and the start of the
// body, or the transport error.
std::string refusal_of(const HttpResponse& resp, const Secrets& secrets) {
    // Without a response there is no body to read, so the transport error is the reason.
    if (!resp.transport_ok())
        return mask_secrets(resp.error, secrets);
    const auto data = parse_untrusted_json(resp.body).value;
    std::string message;
    std::string code;
    if (data.is_object()) {
        message = string_member(data, "Message");
        if (message.empty())
            message = string_member(data, "ErrMsg");
        code = string_member(data, "Code");
    }
    // With message "m" and code "c" the text is "m（c）"; with the code alone it is "c". A 200 with
    // neither gets a fixed text and does not show its body.
    std::string text;
    if (!message.empty())
        text = message + (code.empty() ? "" : "（" + code + "）");
    else if (!code.empty())
        text = code;
    else if (resp.status == 200)
        text = "应答中没有 Token";
    else
        text = "HTTP " + std::to_string(resp.status) + " " + resp.body;
    return log_excerpt(trim(text), MAX_REFUSAL_CHARS, secrets);
}

} // namespace

std::string aliyun_percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Every byte may grow to three characters, so this reserve covers the worst case.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // char may be signed: without the cast a byte such as 0xE4 would be negative and its
        // shifted value would index outside HEX.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // High half first: "/" is 0x2F and becomes "%2F". A multi-byte character is encoded
            // byte by byte, so "中" becomes "%E4%B8%AD".
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string aliyun_utc_timestamp(std::chrono::system_clock::time_point t) {
    // Calendar arithmetic rather than gmtime: thread-safe on every platform.
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day below is not negative even before 1970; a
    // plain cast would round towards zero.
    const sys_seconds secs = floor<seconds>(t);
    const sys_days day = floor<days>(secs);
    const year_month_day date{day};
    // For 90061 seconds after the epoch, `day` is 2 January 1970 and the rest is 01:01:01.
    const hh_mm_ss time{secs - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buf;
}

std::string aliyun_canonical_query(const QueryParams& params) {
    // Sorts a copy, so the caller's order is untouched; parameters of the same name keep their
    // relative order.
    QueryParams sorted = params;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return query_string(sorted);
}

std::string aliyun_string_to_sign(const QueryParams& params) {
    // "%2F" is the encoded path "/", so it has to change together with ALIYUN_TOKEN_PATH. Values
    // are encoded twice here: a colon in the timestamp is "%3A" in the canonical query and "%253A"
    // in this string.
    return "GET&%2F&" + aliyun_percent_encode(aliyun_canonical_query(params));
}

std::string aliyun_signature(const QueryParams& params, std::string_view access_key_secret) {
    std::string key(access_key_secret);
    // The "&" is part of the signing key; a signature made with the bare secret would not match
    // the service's.
    key += '&';
    return base64_encode(hmac_sha1(key, aliyun_string_to_sign(params)));
}

std::optional<std::string> request_aliyun_token(HttpClient& http, const std::string& token_base_url,
                                                const std::string& region,
                                                const ServiceClock& clock, const std::string& ak,
                                                const std::string& sk, const TokenFetchRetry* retry,
                                                std::string* refusal,
                                                std::chrono::system_clock::time_point* expires) {
    // Returns before anything is sent; `refusal` and `expires` are left as they were.
    if (ak.empty() || sk.empty() || !is_region_name(region))
        return std::nullopt;
    // Lives outside the lambda so that the answer of the last attempt can be read after the
    // retries.
    HttpResponse resp;
    // Timestamp and nonce are taken anew for every request.
    const auto attempt = [&] {
        HttpRequest req;
        req.method = "GET";
        req.url = token_base_url + std::string(ALIYUN_TOKEN_PATH) + "?" +
                  query_string(signed_params(region, clock, ak, sk));
        req.timeout = std::chrono::seconds(10);
        if (retry != nullptr)
            req.stop = retry->stop;
        resp = http.send(req);
        // An answer on which transport_verdict has no opinion counts as settled and is not asked
        // again; whether it holds a token is judged below.
        return transport_verdict(resp).value_or(Verdict{});
    };
    if (retry == nullptr)
        attempt();
    else
        ask_with_retries(retry->policy, retry->stop, retry->log, retry->segment_no, attempt);
    // Success is read from the response itself, not from the retry verdict, so both ways of asking
    // end in the same test.
    std::string token =
        resp.transport_ok() && resp.status == 200 ? token_from_body(resp.body) : std::string();
    // `expires` is written only together with a token, `refusal` only without one.
    if (!token.empty()) {
        if (expires != nullptr)
            *expires = expiry_from_body(resp.body);
        return token;
    }
    if (refusal != nullptr)
        *refusal = refusal_of(resp, {sk});
    return std::nullopt;
}

std::shared_ptr<HttpClient> require_http_client() {
    // A null client is turned into an exception here, so callers can dereference the result
    // without a test.
    std::shared_ptr<HttpClient> http = make_curl_client();
    if (!http)
        throw AppError("缺少 HTTP 组件（libcurl），无法访问阿里云服务。");
    return http;
}

std::optional<std::string> fetch_aliyun_token(const std::string& region, const std::string& ak,
                                              const std::string& sk, std::string* refusal) {
    // Held in a local because request_aliyun_token takes the client by reference and does not
    // share ownership.
    const std::shared_ptr<HttpClient> http = require_http_client();
    // The null `retry` means a single request; the expiry is not asked for, so a caller learns
    // only the token.
    return request_aliyun_token(*http, aliyun_token_base_url(region), region,
                                system_service_clock(), ak, sk, nullptr, refusal);
}

} // namespace qiravox
