/*
 * Tries out a speech service's settings with one small request and turns the answer into a pass or
 * a message for the user. test_connection first looks for missing keys and a missing HTTP client,
 * then picks the service's function by provider name. That function builds the request with the
 * provider's own helpers, sends it through the seam and reduces the response to a
 * ConnectionTestResult. The seam carries the HTTP client, the addresses, the clock and the
 * time-out, so the same code runs on the production seam or on one the caller passes in.
 */
#include "jobs/connection_test.h"

#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "common/log_text.h"
#include "common/text_util.h"
#include "jobs/start_checks.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/aliyun/aliyun_protocol.h"
#include "providers/aliyun/aliyun_token.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/doubao/doubao_request_body.h"
#include "providers/doubao/doubao_routes.h"
#include "providers/doubao/doubao_settings.h"
#include "providers/model_catalogue.h"
#include "providers/tencent/tencent_asr.h"
#include "providers/tencent/tencent_protocol.h"
#include "providers/upload_payload.h"

#include <chrono>
#include <memory>

namespace qiravox {

namespace {

using namespace std::chrono_literals;

constexpr int SILENCE_RATE = 16000;
constexpr std::size_t SHOWN_CHARS = 300;

// 0.5 s of 16 kHz mono 16-bit silence, as raw samples.
std::string silence_pcm() {
    // Half a second is 8000 samples of two bytes each, so 16000 bytes; a zero sample is silence.
    return std::string(SILENCE_RATE / 2 * 2, '\0');
}

// Trims the setting, so blanks pasted around a key do not get into the request. A value of blanks
// only counts as not set: "  " for tencent_region gives "ap-beijing".
std::string value(const SettingsMap& cfg, const std::string& key, const std::string& def = "") {
    const std::string v = trim(std::string_view(cfg_str(cfg, key)));
    return v.empty() ? def : v;
}

ConnectionTestResult success() {
    return {true, std::string(CONNECTION_OK_TEXT)};
}

ConnectionTestResult failure(std::string message) {
    return {false, std::move(message)};
}

// Only Done passes; for every other kind the verdict's reason becomes the message.
ConnectionTestResult from_verdict(const Verdict& verdict) {
    return verdict.kind == AnswerKind::Done ? success() : failure(verdict.reason);
}

// Takes the request by value because it sets the seam's time-out on it, in place of whatever the
// builder chose.
HttpResponse send(const ServiceSeam& seam, HttpRequest req) {
    req.timeout = seam.request_timeout;
    return seam.http->send(req);
}

ConnectionTestResult test_baidu(const SettingsMap& cfg, const ServiceSeam& seam) {
    const std::string api_key = value(cfg, "baidu_apikey");
    const std::string secret = value(cfg, "baidu_secret");
    const HttpResponse resp = send(seam, baidu_token_request(seam.auth_url, api_key, secret));
    return from_verdict(baidu_token_verdict(resp, baidu_secrets(api_key, secret)));
}

ConnectionTestResult test_tencent(const SettingsMap& cfg, const ServiceSeam& seam) {
    const TencentCredential cred{value(cfg, "tencent_secretid"), value(cfg, "tencent_secretkey")};
    // Asks for the default engine and not for one from the settings. The WAV is built as one
    // channel with two bytes per sample, which has to match silence_pcm.
    const std::string body =
        tencent_request_body(std::string(TENCENT_DEFAULT_ENGINE), 0,
                             _build_wav_bytes(silence_pcm(), 1, 2, SILENCE_RATE));
    // The builder takes the time in whole seconds. It comes from the seam's clock, so a seam with
    // its own clock decides the time in the request.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(seam.clock.now().time_since_epoch());
    const HttpResponse resp =
        send(seam, tencent_build_request(cred, value(cfg, "tencent_region", "ap-beijing"),
                                         seam.base_url, now.count(), body));
    return from_verdict(tencent_read_answer(resp, {cred.secret_key}).verdict);
}

// With the AccessKey pair a token is what a job would fetch first; without
// it the given token is what every request carries.
ConnectionTestResult test_aliyun(const SettingsMap& cfg, const ServiceSeam& seam) {
    const std::string ak = value(cfg, "aliyun_access_key_id");
    const std::string sk = value(cfg, "aliyun_access_key_secret");
    // Both halves of the pair are needed; with only one of them the check goes on to the given
    // token.
    if (!ak.empty() && !sk.empty()) {
        std::string refusal;
        const std::string region = value(cfg, "aliyun_region", "cn-shanghai");
        if (request_aliyun_token(*seam.http, seam.auth_url, region, seam.clock, ak, sk, nullptr,
                                 &refusal))
            return success();
        // When the request fails without a refusal text, the message names the region instead.
        return failure("阿里云获取 Token 失败：" +
                       (refusal.empty() ? "Region 无效：" + region : refusal));
    }
    const std::string token = value(cfg, "aliyun_token");
    // Sent directly and not through send(), because the time-out is already handed to the builder.
    const HttpResponse resp = seam.http->send(aliyun_gateway_request(
        seam.base_url, value(cfg, "aliyun_appkey"), token, silence_pcm(), seam.request_timeout));
    return from_verdict(aliyun_classify(resp, {token}));
}

std::string header_text(const HttpResponse& resp, std::string_view name) {
    return trim(std::string_view(resp.header(name).value_or("")));
}

// The service says how a request went in its status headers; every
// 2xxxxxxx code is an accepted request (20000003: the audio was silent).
ConnectionTestResult doubao_outcome(const HttpResponse& resp, const Secrets& secrets) {
    if (!resp.transport_ok())
        return failure(mask_secrets(resp.error, secrets));
    const std::string code = header_text(resp, "X-Api-Status-Code");
    // The trim drops the joining space when a header is missing, so the text is empty exactly when
    // both are, and the body is then shown instead.
    const std::string said =
        trim(std::string_view(code + " " + header_text(resp, "X-Api-Message")));
    // Both signs must agree: HTTP 200 with a code that starts with 4, or with no code at all, is
    // still a refusal.
    if (resp.status < 400 && code.starts_with('2'))
        return success();
    std::string text = "豆包语音拒绝了请求";
    if (resp.status >= 400)
        text += "（HTTP " + std::to_string(resp.status) + "）";
    const std::string body = trim(std::string_view(resp.body));
    text += "：" + (said.empty() ? body : said);
    // With status 403, code "45" and message "denied" the text reads "豆包语音拒绝了请求（HTTP 403）：45
    // denied" before it is cut and masked.
    return failure(log_excerpt(text, SHOWN_CHARS, secrets));
}

ConnectionTestResult test_doubao(const SettingsMap& cfg, const ServiceSeam& seam) {
    const DoubaoCredentials credentials{value(cfg, "doubao_app_id"),
                                        value(cfg, "doubao_access_token"),
                                        value(cfg, "doubao_api_key")};
    const std::string mode = norm_doubao_service_mode(cfg_str(cfg, "doubao_service_mode"));
    // Needs the normalised mode, so the mode has to be worked out first.
    const std::string resource = norm_doubao_resource_id(cfg_str(cfg, "doubao_resource_id"), mode);
    // The path stays empty because no file is involved; the encoded silence is put in directly
    // below.
    DoubaoAudio audio{std::filesystem::path()};
    audio.ogg_opus = std::make_shared<const std::string>(
        upload_payload(silence_pcm(), 1, 2, SILENCE_RATE, UploadFormat::OggOpus).bytes);
    // Chooses both the endpoint and the form of the body, which have to belong to the same route.
    const bool standard = mode == DOUBAO_MODE_STANDARD;
    HttpRequest req;
    req.method = "POST";
    req.url = seam.base_url + (standard ? DOUBAO_STANDARD_SUBMIT_ENDPOINT : DOUBAO_FLASH_ENDPOINT);
    req.headers = _doubao_headers(credentials, resource, seam.clock.uuid());
    req.body_source = standard ? doubao_submit_body(credentials.app_id, audio, "")
                               : doubao_flash_body(credentials.app_id, audio, "");
    return doubao_outcome(send(seam, std::move(req)),
                          {credentials.access_token, credentials.api_key});
}

} // namespace

// Any name other than the first three gets the Doubao seam, just as test_connection sends it to
// test_doubao; a new service needs a branch in both.
ServiceSeam connection_test_seam(const std::string& provider_name, const SettingsMap& values) {
    ServiceSeam seam = provider_name == PROVIDER_BAIDU     ? baidu_seam()
                       : provider_name == PROVIDER_TENCENT ? tencent_seam()
                       : provider_name == PROVIDER_ALIYUN
                           ? aliyun_seam(value(values, "aliyun_region", "cn-shanghai"))
                           : doubao_seam();
    seam.retry.delays.clear();
    seam.request_timeout = 15s;
    return seam;
}

ConnectionTestResult test_connection(const std::string& provider_name,
                                     const SettingsSnapshot& settings, const ServiceSeam& seam) {
    // Comes before the look at the HTTP client, so missing keys are reported even when that client
    // is missing too.
    if (const auto missing = credentials_refusal(provider_name, settings))
        return failure(*missing);
    if (!seam.http)
        return failure("缺少 HTTP 组件（libcurl），无法连接" + provider_name + "。");
    const SettingsMap& cfg = settings.cfg;
    try {
        if (provider_name == PROVIDER_BAIDU)
            return test_baidu(cfg, seam);
        if (provider_name == PROVIDER_TENCENT)
            return test_tencent(cfg, seam);
        if (provider_name == PROVIDER_ALIYUN)
            return test_aliyun(cfg, seam);
        return test_doubao(cfg, seam);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

ConnectionTestResult test_connection(const std::string& provider_name,
                                     const SettingsSnapshot& settings) {
    // Building the seam can throw before the other overload is entered, so its own handler would
    // not see that.
    try {
        return test_connection(provider_name, settings,
                               connection_test_seam(provider_name, settings.cfg));
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

} // namespace qiravox
