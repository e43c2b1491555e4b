/*
 * Recognises speech segments through Baidu's service, with one access token shared by a file's
 * requests. transcribe_segments hands the segments to walk_segments, which calls back into
 * recognise_segment; that takes a token, wraps the samples as WAV and asks with retries. Tokens
 * are looked up on two levels, m_token for this object and m_batch for the run of files. m_kept
 * records a token that came from the batch rather than from a fetch here, and only such a token is
 * renewed after a refusal.
 */
#include "providers/baidu/baidu_asr.h"

#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "net/service_urls.h"
#include "providers/baidu/baidu_protocol.h"

namespace qiravox {

ServiceSeam baidu_seam() {
    // Members not named here, such as the retry policy, clock and request time-out, keep the
    // defaults of ServiceSeam.
    return {.http = make_curl_client(),
            .base_url = baidu_asr_base_url(),
            .auth_url = baidu_oauth_base_url()};
}

BaiduASR::BaiduASR(std::string appid, std::string apikey, std::string secret,
                   std::optional<std::int64_t> lm_id)
    : BaiduASR(std::move(appid), std::move(apikey), std::move(secret), baidu_seam(), lm_id) {}

// The first argument, the appid, is accepted but not stored; tokens are requested with the API key
// and secret alone.
BaiduASR::BaiduASR(std::string, std::string apikey, std::string secret, ServiceSeam seam,
                   std::optional<std::int64_t> lm_id)
    : m_apikey(std::move(apikey)), m_secret(std::move(secret)), m_seam(std::move(seam)),
      m_lm_id(lm_id) {}

Recognition BaiduASR::transcribe_segments(const std::filesystem::path& wav_path,
                                          const std::vector<SpeechSegment>& segments,
                                          const std::string& model_name, const std::string&,
                                          const LogFn& log, const ProgressFn& progress_cb,
                                          std::stop_token stop) {
    // Worked out once for all segments. The model name alone chooses it; the language code is
    // ignored.
    const int dev_pid = baidu_dev_pid(model_name);
    return walk_segments(wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
                         [&](const SegmentTask& task) { return recognise_segment(task, dev_pid); });
}

std::string BaiduASR::access_token(const SegmentTask& task) {
    const std::optional<std::string> token =
        m_token.get(task.stop, [&]() -> std::optional<std::string> {
            // Without a batch the token's expiry is dropped and m_kept stays empty, so
            // recognise_segment does not try a renewal.
            if (!m_batch)
                return fetch_token(task).value;
            // Set only if the batch runs the callback; if it stays false, the token was already
            // there.
            bool fetched = false;
            std::optional<std::string> kept = m_batch->get(batch_key(), [&] {
                fetched = true;
                return std::optional(fetch_token(task));
            });
            if (!fetched)
                m_kept = *kept;
            return kept;
        });
    // A fetch either gives a token or throws; none means another request's
    // fetch threw, and its error ends the file.
    if (!token)
        throw JobStopped{};
    return *token;
}

// Needs m_batch, which is not tested here: the caller requires a non-empty m_kept, and
// access_token sets that only when there is a batch. `stale` tells both levels which token is to
// be replaced.
std::optional<std::string> BaiduASR::renewed_token(const SegmentTask& task,
                                                   const std::string& stale) {
    return m_token.renew(stale, task.stop, [&] {
        return m_batch->renew(batch_key(), stale, [&] { return std::optional(fetch_token(task)); });
    });
}

BatchTokens::Token BaiduASR::fetch_token(const SegmentTask& task) {
    const Secrets secrets = baidu_secrets(m_apikey, m_secret);
    HttpRequest req = baidu_token_request(m_seam.auth_url, m_apikey, m_secret);
    req.timeout = m_seam.request_timeout;
    req.stop = task.stop;
    HttpResponse resp;
    // `resp` is overwritten by each attempt, so the token and lifetime read below belong to the
    // last answer. Retry lines number segments from 1, hence index + 1.
    const Verdict verdict =
        ask_with_retries(m_seam.retry, task.stop, task.log, task.index + 1, [&] {
            resp = m_seam.http->send(req);
            return baidu_token_verdict(resp, secrets);
        });
    // Throws instead of returning a failed segment, because without a token no segment of the file
    // can be recognised.
    if (verdict.kind != AnswerKind::Done)
        throw AppError(verdict.reason);
    // The lifetime is counted from the moment the answer is in hand, by the seam's clock.
    return {baidu_read_token(resp, secrets), m_seam.clock.now() + baidu_token_lifetime(resp)};
}

// Different keys or another token host get a separate entry, and the line breaks keep neighbouring
// parts from running together ("ab", "c" against "a", "bc"). The key contains the secret in clear,
// so it must not be logged.
std::string BaiduASR::batch_key() const {
    return "baidu\n" + m_seam.auth_url + "\n" + m_apikey + "\n" + m_secret;
}

// Sends exactly one request, with no retry of its own, and replaces `answer` each time, so the
// caller holds the answer that belongs to the latest verdict.
Verdict BaiduASR::ask(const SegmentTask& task, int dev_pid, const std::string& wav,
                      const std::string& token, BaiduAnswer& answer) {
    HttpRequest req =
        baidu_asr_request(m_seam.base_url, token, dev_pid, task.audio.frame_rate, wav, m_lm_id);
    req.timeout = m_seam.request_timeout;
    req.stop = task.stop;
    // The token is among the masked values too, besides the two keys.
    const Secrets secrets = baidu_secrets(m_apikey, m_secret, token);
    const HttpResponse resp = m_seam.http->send(req);
    answer = baidu_answer(resp, secrets);
    return baidu_classify(resp, answer, secrets);
}

SegmentOutcome BaiduASR::recognise_segment(const SegmentTask& task, int dev_pid) {
    const auto [st, et] = task.seg;
    // A copy for this segment: a renewal below replaces it for the segment's further attempts.
    std::string token = access_token(task);
    const SegmentAudio& audio = task.audio;
    // Built once, outside the retries, since every attempt sends the same bytes.
    const std::string wav =
        _build_wav_bytes(audio.pcm, audio.channels, audio.sample_width, audio.frame_rate);
    // Declared outside the callback so that the limit of one renewal holds across all attempts for
    // this segment.
    bool renewed = false;
    BaiduAnswer answer;
    const Verdict verdict = ask_with_retries(
        m_seam.retry, task.stop, task.log, task.index + 1,
        [&] {
            Verdict v = ask(task, dev_pid, wav, token, answer);
            // A token kept from an earlier file may have been revoked since:
            // it is replaced once, for this file and the batch's later ones.
            // A refusal of a token this file fetched is the keys' answer.
            if (v.kind == AnswerKind::CredentialsRefused && !renewed && !m_kept.empty() &&
                token == m_kept) {
                renewed = true;
                // When no fresh token comes back, the refusal in `v` stands. Otherwise the second
                // request runs within the same attempt, and the retry logic sees only its verdict.
                if (const std::optional<std::string> fresh = renewed_token(task, token)) {
                    token = *fresh;
                    v = ask(task, dev_pid, wav, token, answer);
                }
            }
            return v;
        },
        task.pacer);
    if (verdict.kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict.reason);
    const BaiduReading reading = baidu_read_answer(answer.value);
    // A warning does not fail the segment; its text is still returned. Unlike the retry lines,
    // this one shows the index counted from 0.
    if (reading.warn && task.log)
        task.log("[BAIDU WARN] seg " + std::to_string(task.index) + ": " + answer.shown);
    return SegmentOutcome::answered({st, et, reading.text});
}

} // namespace qiravox
