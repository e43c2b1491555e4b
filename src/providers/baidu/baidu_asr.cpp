#include "providers/baidu/baidu_asr.h"

#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "net/service_urls.h"
#include "providers/baidu/baidu_protocol.h"

namespace qiravox {

ServiceSeam baidu_seam() {
    return {.http = make_curl_client(),
            .base_url = baidu_asr_base_url(),
            .auth_url = baidu_oauth_base_url()};
}

BaiduASR::BaiduASR(std::string appid, std::string apikey, std::string secret,
                   std::optional<std::int64_t> lm_id)
    : BaiduASR(std::move(appid), std::move(apikey), std::move(secret), baidu_seam(), lm_id) {}

BaiduASR::BaiduASR(std::string, std::string apikey, std::string secret, ServiceSeam seam,
                   std::optional<std::int64_t> lm_id)
    : m_apikey(std::move(apikey)), m_secret(std::move(secret)), m_seam(std::move(seam)),
      m_lm_id(lm_id) {}

Recognition BaiduASR::transcribe_segments(const std::filesystem::path& wav_path,
                                          const std::vector<SpeechSegment>& segments,
                                          const std::string& model_name, const std::string&,
                                          const LogFn& log, const ProgressFn& progress_cb,
                                          std::stop_token stop) {
    const int dev_pid = baidu_dev_pid(model_name);
    return walk_segments(wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
                         [&](const SegmentTask& task) { return recognise_segment(task, dev_pid); });
}

std::string BaiduASR::access_token(const SegmentTask& task) {
    // The stop ends the fetch by throwing, so a token is there on return.
    return *m_token.get(task.stop, [&]() -> std::optional<std::string> {
        const Secrets secrets = baidu_secrets(m_apikey, m_secret);
        HttpRequest req = baidu_token_request(m_seam.auth_url, m_apikey, m_secret);
        req.timeout = m_seam.request_timeout;
        req.stop = task.stop;
        HttpResponse resp;
        const Verdict verdict =
            ask_with_retries(m_seam.retry, task.stop, task.log, task.index + 1, [&] {
                resp = m_seam.http->send(req);
                return baidu_token_verdict(resp, secrets);
            });
        if (verdict.kind != AnswerKind::Done)
            throw AppError(verdict.reason);
        return baidu_read_token(resp, secrets);
    });
}

SegmentOutcome BaiduASR::recognise_segment(const SegmentTask& task, int dev_pid) {
    const auto [st, et] = task.seg;
    const std::string token = access_token(task);
    const SegmentAudio& audio = task.audio;
    HttpRequest req = baidu_asr_request(
        m_seam.base_url, token, dev_pid, audio.frame_rate,
        _build_wav_bytes(audio.pcm, audio.channels, audio.sample_width, audio.frame_rate), m_lm_id);
    req.timeout = m_seam.request_timeout;
    req.stop = task.stop;
    const Secrets secrets = baidu_secrets(m_apikey, m_secret, token);
    BaiduAnswer answer;
    const Verdict verdict = ask_with_retries(
        m_seam.retry, task.stop, task.log, task.index + 1,
        [&] {
            const HttpResponse resp = m_seam.http->send(req);
            answer = baidu_answer(resp, secrets);
            return baidu_classify(resp, answer, secrets);
        },
        task.pacer);
    if (verdict.kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict.reason);
    const BaiduReading reading = baidu_read_answer(answer.value);
    if (reading.warn && task.log)
        task.log("[BAIDU WARN] seg " + std::to_string(task.index) + ": " + answer.shown);
    return SegmentOutcome::answered({st, et, reading.text});
}

} // namespace qiravox
