/*
 * Writes the request for one segment and reads its answer, with no state between calls. The
 * outgoing half encodes the audio into JSON, derives the host from the base URL and signs both
 * before filling in the headers. The incoming half yields either an error text or the response
 * object: callers tell the two apart by whether the error is empty, so every failure path must
 * give a non-empty text.
 */
#include "providers/tencent_protocol.h"

#include "net/crypto.h"
#include "providers/model_catalogue.h"
#include "providers/tc3_signer.h"

namespace qiravox {

namespace {

using Json = nlohmann::ordered_json;

std::string json_text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Used for error texts, where a missing member must not throw: it gives an empty string, and an
// object or number is shown as JSON.
std::string str_member(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return "";
    return it->is_string() ? it->get<std::string>() : json_text(*it);
}

} // namespace

std::string _tencent_engine_type(const std::string& model_name) {
    // Any name other than the catalogue's custom entry passes through unchecked, even an empty
    // one.
    if (model_name == CUSTOM_MODEL_ENTRY)
        return std::string(TENCENT_DEFAULT_ENGINE);
    return model_name;
}

std::string _tencent_request_body(const std::string& engine_type, int seg_index,
                                  const std::string& wav_bytes) {
    Json params;
    params["EngSerViceType"] = engine_type;
    params["SourceType"] = 1;
    params["VoiceFormat"] = "wav";
    params["UsrAudioKey"] = "seg-" + std::to_string(seg_index);
    params["Data"] = base64_encode(wav_bytes);
    // The length is that of the WAV itself, not of the longer Base64 text: 3 bytes become 4
    // characters but count as 3.
    params["DataLen"] = wav_bytes.size();
    return json_text(params);
}

std::string _tencent_host(const std::string& base_url) {
    const auto scheme_end = base_url.find("://");
    // The search for the end starts behind "://", or its slashes would end the host at once.
    // "localhost:8080" has no scheme and comes back whole.
    const auto start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto end = base_url.find_first_of("/?#", start);
    return base_url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

HttpRequest _tencent_build_request(const TencentCredential& cred, const std::string& region,
                                   const std::string& base_url, std::int64_t timestamp,
                                   std::string body) {
    const std::string host = _tencent_host(base_url);
    const std::string content_type(TENCENT_CONTENT_TYPE);
    const Tc3Signature sig = tc3_sign({cred.secret_id,
                                       cred.secret_key,
                                       std::string(TENCENT_SERVICE),
                                       timestamp,
                                       {{"Content-Type", content_type}, {"Host", host}},
                                       body});
    HttpRequest req;
    req.method = "POST";
    req.url = base_url + "/";
    // Only the content type and host are signed as headers. The timestamp is part of the signed
    // string, so the same number must be sent here.
    req.headers = {{"Authorization", sig.authorization},
                   {"Content-Type", content_type},
                   {"Host", host},
                   {"X-TC-Action", std::string(TENCENT_ACTION)},
                   {"X-TC-Version", std::string(TENCENT_VERSION)},
                   {"X-TC-Timestamp", std::to_string(timestamp)}};
    // An empty region leaves the header out instead of sending it blank.
    if (!region.empty())
        req.headers.emplace_back("X-TC-Region", region);
    req.body = std::move(body);
    return req;
}

TencentAnswer _tencent_read_answer(const HttpResponse& http) {
    if (!http.transport_ok())
        return {"ClientNetworkError: " + http.error, {}};
    // Parsing without exceptions turns broken JSON into a discarded value, which fails the object
    // test below like any other wrong shape.
    const Json doc = Json::parse(http.body, nullptr, false);
    // The contains test must precede the subscript, because reading a missing key of a const
    // object is undefined.
    if (!doc.is_object() || !doc.contains("Response") || !doc["Response"].is_object())
        return {"ServerNetworkError: HTTP " + std::to_string(http.status) + " 的应答无法解析", {}};
    const Json& response = doc["Response"];
    const auto err = response.find("Error");
    if (err != response.end() && !err->is_null()) {
        // If Error is a plain string, the empty object gives blank code and message, yet the
        // labels keep the text non-empty and the call still counts as failed.
        const Json e = err->is_object() ? *err : Json::object();
        return {"code:" + str_member(e, "Code") + " message:" + str_member(e, "Message") +
                    " requestId:" + str_member(response, "RequestId"),
                {}};
    }
    return {"", response};
}

} // namespace qiravox
