/*
 * Recognises a WAV segment by segment through the Aliyun gateway and obtains or renews the token
 * that authorises the posts. transcribe_segments first settles on one token, configured or fetched
 * with the AK/SK pair, and puts it in a SharedToken that the segment tasks read. Each task posts
 * its audio under ask_with_retries; a refused token leads through the SharedToken to
 * _refresh_token, which turns to the batch's kept tokens or the token service. A refresh leaves
 * its values in m_token and m_refreshed, and the latter goes into the result once the walk is
 * over.
 */
#include "providers/aliyun/aliyun_asr.h"

#include "common/app_error.h"
#include "common/stop.h"
#include "net/service_urls.h"
#include "providers/aliyun/aliyun_protocol.h"

#include <mutex>
#include <set>
#include <utility>

namespace qiravox {

namespace {

std::string gateway_regions_text() {
    std::string text;
    // The separator is left out only while the text is still empty, giving
    // "cn-shanghai、cn-beijing、cn-shenzhen".
    for (const std::string_view region : ALIYUN_GATEWAY_REGIONS)
        text += (text.empty() ? "" : "、") + std::string(region);
    return text;
}

// A batch builds one provider per file; a note is news only once.
bool first_mention_of(const std::string& note) {
    // Shared by all providers of the process, hence the lock. The note contains the region, so two
    // regions get one line each.
    static std::mutex mutex;
    static std::set<std::string> mentioned;
    std::lock_guard lock(mutex);
    return mentioned.insert(note).second;
}

} // namespace

std::string aliyun_shanghai_fallback_note(const std::string& region) {
    return "[ALIYUN] 地域 " + region +
           " 没有自己的一句话识别网关，改用上海网关（有各自网关的地域：" + gateway_regions_text() +
           "）。";
}

ServiceSeam aliyun_seam(const std::string& region) {
    AliyunGateway gateway = aliyun_gateway(region);
    return {.http = require_http_client(),
            .base_url = std::move(gateway.base_url),
            .auth_url = aliyun_token_base_url(region),
            .base_url_note =
                gateway.shanghai_fallback ? aliyun_shanghai_fallback_note(region) : std::string()};
}

// The arguments are copied, not moved: aliyun_seam reads region in the same argument list, whose
// evaluation order is unspecified.
AliyunASR::AliyunASR(std::string appkey, std::string token, std::string region, std::string ak,
                     std::string sk, LogFn log, AliyunRequestOptions options)
    : AliyunASR(appkey, token, region, ak, sk, log, aliyun_seam(region), std::move(options)) {}

// m_configured_token is copied from m_token, as the parameter is already moved from; this relies
// on m_token being declared first.
AliyunASR::AliyunASR(std::string appkey, std::string token, std::string region, std::string ak,
                     std::string sk, LogFn log, ServiceSeam seam, AliyunRequestOptions options)
    : m_appkey(std::move(appkey)), m_token(std::move(token)), m_configured_token(m_token),
      m_region(std::move(region)), m_ak(std::move(ak)), m_sk(std::move(sk)), m_log(std::move(log)),
      m_seam(std::move(seam)), m_options(std::move(options)) {}

std::string AliyunASR::_percent_encode(std::string_view text) {
    return aliyun_percent_encode(text);
}

bool AliyunASR::_refresh_token(const std::string& why, const TokenFetchRetry* retry,
                               const std::string& stale) {
    // A job's refresh belongs to the segment that met the refusal.
    const LogFn& log = retry ? retry->log : m_log;
    if (m_ak.empty() || m_sk.empty()) {
        emit(log, "[ALIYUN] 未配置 AK/SK，无法自动刷新 Token。");
        return false;
    }
    std::string refusal;
    // A plain string becomes a filled optional, so with a batch this takes the renew path, never
    // get.
    std::optional<std::string> fresh =
        keyed_token(stale, [&] { return fetch_token(retry, refusal); });
    if (!fresh) {
        emit(log, "[ALIYUN] 自动刷新 Token 失败（" + why + "）" +
                      (refusal.empty() ? "" : "：" + refusal) + "。");
        return false;
    }
    // m_token is assigned first because m_refreshed copies its value from there.
    m_token = std::move(*fresh);
    m_refreshed = {{"aliyun_token", m_token},
                   {"aliyun_token_fetched_at", aliyun_utc_timestamp(m_seam.clock.now())}};
    emit(log, "[ALIYUN] 已自动刷新 Token（" + why + "）。");
    return true;
}

// The expiry is written through the pointer during the request and the value added only on
// success, so a failure hands back no half-filled token.
std::optional<BatchTokens::Token> AliyunASR::fetch_token(const TokenFetchRetry* retry,
                                                         std::string& refusal) {
    BatchTokens::Token token;
    std::optional<std::string> id =
        request_aliyun_token(*m_seam.http, m_seam.auth_url, m_region, m_seam.clock, m_ak, m_sk,
                             retry, &refusal, &token.expires);
    if (!id)
        return std::nullopt;
    token.value = std::move(*id);
    return token;
}

std::optional<std::string> AliyunASR::keyed_token(const std::optional<std::string>& stale,
                                                  const BatchTokens::Fetch& fetch) {
    // An absent stale means that no token was refused yet, so whatever the batch keeps will do.
    // Without a batch, nothing is kept: stale goes unused and the expiry is dropped.
    if (m_batch)
        return stale ? m_batch->renew(batch_key(), *stale, fetch)
                     : m_batch->get(batch_key(), fetch);
    std::optional<BatchTokens::Token> fresh = fetch();
    if (!fresh)
        return std::nullopt;
    return std::move(fresh->value);
}

// The line breaks keep neighbouring fields apart: keys "ab" and "c" do not match "a" and "bc". The
// key holds m_sk in plain text, so it must stay out of the log.
std::string AliyunASR::batch_key() const {
    return "aliyun\n" + m_seam.auth_url + "\n" + m_region + "\n" + m_ak + "\n" + m_sk;
}

Recognition AliyunASR::transcribe_segments(const std::filesystem::path& wav_path,
                                           const std::vector<SpeechSegment>& segments,
                                           const std::string&, const std::string&, const LogFn& log,
                                           const ProgressFn& progress_cb, std::stop_token stop) {
    if (!m_seam.base_url_note.empty() && first_mention_of(m_seam.base_url_note))
        emit(log, m_seam.base_url_note);
    // A token fetched here is not saved (only a refresh saves one); the
    // batch keeps it for its later files.
    std::string token = m_token;
    if (token.empty() && !m_ak.empty() && !m_sk.empty()) {
        std::string refusal;
        // The log lines sit inside the callback, so a token that the batch already keeps is taken
        // without them.
        std::optional<std::string> fetched = keyed_token(std::nullopt, [&] {
            emit(log, "[ALIYUN] 尝试用 AK/SK 自动获取 Token…");
            // The 1 stands where recognise_segment passes task.index + 1, so this fetch counts
            // under the first segment's number.
            const TokenFetchRetry retry{m_seam.retry, stop, log, 1};
            std::optional<BatchTokens::Token> fresh = fetch_token(&retry, refusal);
            if (fresh)
                emit(log, "[ALIYUN] 成功获取临时 Token。后续可在设置中留空 Token 自动获取。");
            return fresh;
        });
        if (fetched)
            token = std::move(*fetched);
        // Nothing was recognised: a stop here leaves nothing partial.
        throw_if_stopped(stop);
        // The keys were given: what the token service said is the reason.
        if (token.empty() && !refusal.empty())
            throw AppError("阿里云 Token 服务未用 AK/SK 发放 Token：" + refusal);
    }
    // Reached when the key pair is incomplete, or when the fetch failed without giving a reason.
    if (token.empty())
        throw AppError("阿里云需要 AppKey 与 Token（或提供 AK/SK 以便自动获取 Token）。",
                       ErrorFix::settings);

    // The tasks hold this local by reference, so walk_segments must not return while one is still
    // running.
    SharedToken shared(std::move(token));
    Recognition rec =
        walk_segments(wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
                      [&](const SegmentTask& task) { return recognise_segment(task, shared); });
    // Read only after the walk, since segments may write it on the way; empty when no refresh took
    // place.
    rec.learned = m_refreshed;
    return rec;
}

SegmentOutcome AliyunASR::recognise_segment(const SegmentTask& task, SharedToken& shared) {
    const SpeechSegment& seg = task.seg;
    // Built once, outside the retried callback, so that further attempts send the same bytes
    // without encoding again.
    const GatewayBody body = gateway_body(task.audio);
    // Both outlive a single attempt: renewed limits the renewals over all attempts, and resp is
    // read for its text after the last one.
    bool renewed = false;
    HttpResponse resp;
    const Verdict verdict = ask_with_retries(
        m_seam.retry, task.stop, task.log, task.index + 1,
        [&] {
            // Read anew on each attempt, so a retry picks up a token that another segment has
            // renewed meanwhile.
            std::string token = shared.current();
            resp = post_audio(body, token, task.stop);
            // One renewal per segment: a refresh of its own, or the token that
            // another segment's refresh brought. The new token serves every
            // later request.
            if (aliyun_refuses_token(resp) && !renewed) {
                // Set before the renewal, so a failed one counts too and later attempts do not ask
                // for a token again.
                renewed = true;
                const TokenFetchRetry retry{m_seam.retry, task.stop, task.log, task.index + 1};
                const std::optional<std::string> fresh =
                    shared.renew(token, task.stop, [&]() -> std::optional<std::string> {
                        // m_token is read inside the callback, right after the refresh that wrote
                        // it, because refreshes run one caller at a time.
                        if (_refresh_token(std::to_string(resp.status), &retry, token))
                            return m_token;
                        return std::nullopt;
                    });
                // With token A refused and B obtained, the second post happens within the same
                // attempt, and only its answer is classified. Without a new token the refusal
                // itself is classified.
                if (fresh) {
                    token = *fresh;
                    resp = post_audio(body, token, task.stop);
                }
            }
            // By now token is the one that the last post carried, so the secrets match the answer
            // being judged.
            return aliyun_classify(resp, secrets_with(token));
        },
        task.pacer);
    if (verdict.kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict.reason);
    try {
        return SegmentOutcome::answered({seg.start, seg.end, aliyun_result_text(resp)});
    } catch (const AppError& e) {
        // An answer whose text cannot be extracted fails this segment alone instead of ending the
        // walk.
        return SegmentOutcome::failed(e.what());
    }
}

AliyunASR::GatewayBody AliyunASR::gateway_body(const SegmentAudio& audio) const {
    if (m_seam.upload == UploadFormat::Wav)
        return {audio.pcm, ALIYUN_FORMAT_PCM};
    UploadPayload payload = upload_payload(audio.pcm, audio.channels, audio.sample_width,
                                           audio.frame_rate, m_seam.upload);
    // The payload may come back in another format than Opus; the untouched PCM is sent then, so
    // that bytes and format name always agree.
    if (payload.format != UploadFormat::OggOpus)
        return {audio.pcm, ALIYUN_FORMAT_PCM};
    return {std::move(payload.bytes), ALIYUN_FORMAT_OPUS};
}

HttpResponse AliyunASR::post_audio(const GatewayBody& body, const std::string& token,
                                   const std::stop_token& stop) {
    HttpRequest req = aliyun_gateway_request(m_seam.base_url, m_appkey, token, body.bytes,
                                             m_seam.request_timeout, m_options, body.format);
    // Without this a stop would have to wait for the post to finish or time out.
    req.stop = stop;
    return m_seam.http->send(req);
}

void AliyunASR::emit(const LogFn& log, const std::string& line) const {
    // The constructor's default log is empty, and lines for an empty one are dropped.
    if (log)
        log(line);
}

// After a fetch or refresh the token in use differs from the configured one, so both are listed.
Secrets AliyunASR::secrets_with(const std::string& token) const {
    return {token, m_configured_token, m_sk};
}

} // namespace qiravox
