#include "providers/aliyun/aliyun_asr.h"

#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "common/json_read.h"
#include "common/log_text.h"
#include "common/text_util.h"
#include "net/service_urls.h"
#include "providers/segment_walk.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace qiravox {

namespace {

constexpr int STATUS_SUCCESS = 20000000;
constexpr int STATUS_TOKEN_INVALID = 40000001;
constexpr int STATUS_TOO_MANY_REQUESTS = 40000005;
constexpr std::string_view GATEWAY_QUERY_TAIL = "&format=pcm&sample_rate=16000"
                                                "&enable_punctuation_prediction=true"
                                                "&enable_inverse_text_normalization=true";

// What a log line or a message shows of an answer or one of its values.
constexpr std::size_t MAX_SHOWN_CHARS = 1200;
constexpr std::size_t MAX_BODY_CHARS = 200;

std::string dump_text(const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The numeric "status" of an answer body; none when the body is not a JSON
// object or its status is not a number.
std::optional<double> status_of(const nlohmann::ordered_json& data) {
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find("status");
    if (it == data.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The gateway refuses an expired or invalid token with 401, 403, or status
// 40000001 in its body; a 403 whose body says "too many requests" is not a
// refusal of the token.
bool is_refused_token(const HttpResponse& resp, const nlohmann::ordered_json& data) {
    const std::optional<double> status = status_of(data);
    if (status == STATUS_TOKEN_INVALID)
        return true;
    return (resp.status == 401 || resp.status == 403) && status != STATUS_TOO_MANY_REQUESTS;
}

// Server-side errors are the 5xxxxxxx statuses.
bool is_server_error(std::optional<double> status) {
    return status && *status >= 50000000.0 && *status < 60000000.0;
}

std::string result_text(const nlohmann::ordered_json& result) {
    if (result.is_null())
        return {};
    if (result.is_string())
        return trim(result.get<std::string>());
    if (!result.is_array())
        throw AppError("阿里云返回的 result 格式无法识别。");
    std::string joined;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += result[i].is_string() ? result[i].get<std::string>() : dump_text(result[i]);
    }
    return trim(joined);
}

std::string status_text(const nlohmann::ordered_json& data, const Secrets& secrets) {
    const auto it = data.find("status");
    if (it == data.end())
        return "null";
    return log_excerpt(it->is_string() ? it->get<std::string>() : dump_text(*it), MAX_BODY_CHARS,
                       secrets);
}

std::string refusal_text(const HttpResponse& resp, const nlohmann::ordered_json& data,
                         const Secrets& secrets) {
    if (data.is_object()) {
        const auto it = data.find("message");
        if (it != data.end() && it->is_string() && !it->get<std::string>().empty())
            return log_excerpt(it->get<std::string>(), MAX_SHOWN_CHARS, secrets);
    }
    return "HTTP " + std::to_string(resp.status) + " " +
           log_excerpt(resp.body, MAX_BODY_CHARS, secrets);
}

std::string gateway_regions_text() {
    std::string text;
    for (const std::string_view region : ALIYUN_GATEWAY_REGIONS)
        text += (text.empty() ? "" : "、") + std::string(region);
    return text;
}

// A batch builds one provider per file; the fallback is news only once.
bool first_mention_of(const std::string& region) {
    static std::mutex mutex;
    static std::set<std::string> mentioned;
    std::lock_guard lock(mutex);
    return mentioned.insert(region).second;
}

} // namespace

AliyunSeam default_aliyun_seam(const std::string& region) {
    AliyunGateway gateway = aliyun_gateway(region);
    return {.http = require_http_client(),
            .gateway_base_url = std::move(gateway.base_url),
            .token_base_url = aliyun_token_base_url(region),
            .clock = system_aliyun_clock(),
            .shanghai_fallback = gateway.shanghai_fallback};
}

AliyunASR::AliyunASR(std::string appkey, std::string token, std::string region, std::string ak,
                     std::string sk, LogFn log)
    : AliyunASR(appkey, token, region, ak, sk, log, default_aliyun_seam(region)) {}

AliyunASR::AliyunASR(std::string appkey, std::string token, std::string region, std::string ak,
                     std::string sk, LogFn log, AliyunSeam seam)
    : m_appkey(std::move(appkey)), m_token(std::move(token)), m_configured_token(m_token),
      m_region(std::move(region)), m_ak(std::move(ak)), m_sk(std::move(sk)), m_log(std::move(log)),
      m_seam(std::move(seam)) {}

std::string AliyunASR::_percent_encode(std::string_view text) {
    return aliyun_percent_encode(text);
}

bool AliyunASR::_refresh_token(const std::string& why, const TokenFetchRetry* retry) {
    // A job's refresh belongs to the segment that met the refusal.
    const LogFn& log = retry ? retry->log : m_log;
    if (m_ak.empty() || m_sk.empty()) {
        emit(log, "[ALIYUN] 未配置 AK/SK，无法自动刷新 Token。");
        return false;
    }
    std::optional<std::string> fresh = fetch_token(retry);
    if (!fresh) {
        emit(log, "[ALIYUN] 自动刷新 Token 失败（" + why + "）。");
        return false;
    }
    m_token = std::move(*fresh);
    const std::string fetched_at = aliyun_utc_timestamp(m_seam.clock.now());
    update_cfg([&](SettingsMap& cfg) {
        cfg["aliyun_token"] = m_token;
        cfg["aliyun_token_fetched_at"] = fetched_at;
    });
    emit(log, "[ALIYUN] 已自动刷新 Token（" + why + "）。");
    return true;
}

std::optional<std::string> AliyunASR::fetch_token(const TokenFetchRetry* retry) {
    return request_aliyun_token(*m_seam.http, m_seam.token_base_url, m_region, m_seam.clock, m_ak,
                                m_sk, retry);
}

SegmentTranscript AliyunASR::transcribe_segments(const std::filesystem::path& wav_path,
                                                 const std::vector<SpeechSegment>& segments,
                                                 const std::string&, const std::string&,
                                                 const LogFn& log, const ProgressFn& progress_cb,
                                                 std::stop_token stop) {
    if (m_seam.shanghai_fallback && first_mention_of(m_region))
        emit(log, "[ALIYUN] 地域 " + m_region +
                      " 没有自己的一句话识别网关，改用上海网关（有各自网关的地域：" +
                      gateway_regions_text() + "）。");
    // A token fetched here serves this call only; only a refresh keeps one.
    std::string token = m_token;
    if (token.empty() && !m_ak.empty() && !m_sk.empty()) {
        emit(log, "[ALIYUN] 尝试用 AK/SK 自动获取 Token…");
        const TokenFetchRetry retry{m_seam.retry, stop, log, 1};
        if (std::optional<std::string> fetched = fetch_token(&retry)) {
            token = std::move(*fetched);
            emit(log, "[ALIYUN] 成功获取临时 Token。后续可在设置中留空 Token 自动获取。");
        } else if (stop.stop_requested()) {
            return {.items = {}, .stopped = true};
        }
    }
    if (token.empty())
        throw AppError("阿里云需要 AppKey 与 Token（或提供 AK/SK 以便自动获取 Token）。"
                       "请在“设置→云配置…”中填写。");

    SharedToken shared(std::move(token));
    return walk_segments(wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
                         [&](const SegmentTask& task) { return recognise_segment(task, shared); });
}

SegmentOutcome AliyunASR::recognise_segment(const SegmentTask& task, SharedToken& shared) {
    const SpeechSegment& seg = task.seg;
    bool renewed = false;
    bool stopped_in_refresh = false;
    HttpResponse resp;
    const std::optional<Verdict> verdict = ask_with_retries(
        m_seam.retry, task.stop, task.log, task.index + 1,
        [&] {
            std::string token = shared.current();
            resp = post_pcm(task.audio.pcm, token, task.stop);
            const auto data = parse_untrusted_json(resp.body).value;
            // One renewal per segment: a refresh of its own, or the token that
            // another segment's refresh brought. The new token serves every
            // later request.
            if (resp.transport_ok() && is_refused_token(resp, data) && !renewed) {
                renewed = true;
                const TokenFetchRetry retry{m_seam.retry, task.stop, task.log, task.index + 1};
                const std::optional<std::string> fresh =
                    shared.renew(token, task.stop, [&]() -> std::optional<std::string> {
                        if (_refresh_token(std::to_string(resp.status), &retry))
                            return m_token;
                        return std::nullopt;
                    });
                if (fresh) {
                    token = *fresh;
                    resp = post_pcm(task.audio.pcm, token, task.stop);
                } else if (task.stop.stop_requested()) {
                    stopped_in_refresh = true;
                    return Verdict{AnswerKind::Permanent, {}};
                }
            }
            return gateway_verdict(resp, token);
        },
        task.pacer);
    if (!verdict || stopped_in_refresh)
        return SegmentOutcome::stopped();
    if (verdict->kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict->reason);
    try {
        const auto data = parse_untrusted_json(resp.body).value;
        return SegmentOutcome::answered(
            {seg.start, seg.end,
             result_text(data.contains("result") ? data["result"] : nlohmann::ordered_json())});
    } catch (const AppError& e) {
        return SegmentOutcome::failed(e.what());
    }
}

// A 200 answer with status 20000000 is Done. A refused token refuses the
// credentials; status 40000005 (too many requests) is rate-limited and the
// 5xxxxxxx statuses transient; no response, 429 and 5xx as transport_verdict
// says; every other answer is permanent.
Verdict AliyunASR::gateway_verdict(const HttpResponse& resp, const std::string& token) const {
    const Secrets secrets = secrets_with(token);
    if (!resp.transport_ok())
        return {transport_verdict(resp)->kind, mask_secrets(resp.error, secrets)};
    const ParsedJson parsed = parse_untrusted_json(resp.body);
    const nlohmann::ordered_json& data = parsed.value;
    const std::optional<double> status = status_of(data);
    if (resp.status == 200 && status == STATUS_SUCCESS)
        return {};
    if (is_refused_token(resp, data))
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
    if (parsed.fault == JsonFault::too_deep)
        return {AnswerKind::Permanent, "阿里云返回格式错误：JSON 嵌套过深。"};
    if (!data.is_object())
        return {AnswerKind::Permanent, "阿里云返回的内容不是 JSON 对象。"};
    return {AnswerKind::Permanent, "status=" + status_text(data, secrets) +
                                       " msg=" + log_excerpt(resp.body, MAX_SHOWN_CHARS, secrets)};
}

HttpResponse AliyunASR::post_pcm(const std::string& pcm, const std::string& token,
                                 const std::stop_token& stop) {
    HttpRequest req;
    req.method = "POST";
    req.url = m_seam.gateway_base_url + "/stream/v1/asr?appkey=" + _percent_encode(m_appkey) +
              std::string(GATEWAY_QUERY_TAIL);
    req.headers = {{"X-NLS-Token", token},
                   {"Content-Type", "application/octet-stream"},
                   {"Accept", "application/json"}};
    req.body = pcm;
    req.timeout = std::chrono::seconds(60);
    req.stop = stop;
    return send_unless_stopped(*m_seam.http, req);
}

void AliyunASR::emit(const LogFn& log, const std::string& line) const {
    if (log)
        log(line);
}

Secrets AliyunASR::secrets_with(const std::string& token) const {
    return {token, m_configured_token, m_sk};
}

} // namespace qiravox
