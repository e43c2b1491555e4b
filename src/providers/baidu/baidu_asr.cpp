#include "providers/baidu/baidu_asr.h"

#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "net/service_urls.h"
#include "providers/baidu/baidu_protocol.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double MIN_READ_S = 0.2;

} // namespace

// What one transcribe_segments call shares between its segments.
struct BaiduASR::Walk {
    WavReader& wf;
    int dev_pid;
    int nch;
    int width;
    int rate;
    const LogFn& log;
    const std::stop_token& stop;
};

BaiduEndpoint default_baidu_endpoint() {
    return {.http = make_curl_client(),
            .oauth_base = baidu_oauth_base_url(),
            .asr_base = baidu_asr_base_url()};
}

BaiduASR::BaiduASR(std::string appid, std::string apikey, std::string secret)
    : BaiduASR(std::move(appid), std::move(apikey), std::move(secret), default_baidu_endpoint()) {}

BaiduASR::BaiduASR(std::string, std::string apikey, std::string secret, BaiduEndpoint endpoint)
    : m_apikey(std::move(apikey)), m_secret(std::move(secret)), m_endpoint(std::move(endpoint)) {}

SegmentTranscript BaiduASR::transcribe_segments(const std::filesystem::path& wav_path,
                                                const std::vector<SpeechSegment>& segments,
                                                const std::string& model_name, const std::string&,
                                                const LogFn& log, const ProgressFn& progress_cb,
                                                std::stop_token stop) {
    WavReader wf(wav_path);
    const Walk walk{wf,
                    _baidu_dev_pid(model_name),
                    wf.channels() > 0 ? wf.channels() : 1,
                    wf.sample_width() > 0 ? wf.sample_width() : 2,
                    wf.frame_rate() > 0 ? wf.frame_rate() : 16000,
                    log,
                    stop};
    return walk_segments(segments, progress_cb, stop, log, [&](int i, const SpeechSegment& seg) {
        return recognise_segment(walk, i, seg);
    });
}

std::optional<std::string> BaiduASR::access_token(const Walk& walk, int index) {
    if (m_token)
        return m_token;
    HttpRequest req = _baidu_token_request(m_endpoint.oauth_base, m_apikey, m_secret);
    req.timeout = m_endpoint.timeout;
    req.stop = walk.stop;
    HttpResponse resp;
    const std::optional<Verdict> verdict =
        ask_with_retries(m_endpoint.retry, walk.stop, walk.log, index + 1, [&] {
            resp = send_unless_stopped(*m_endpoint.http, req);
            return _baidu_token_verdict(resp, _baidu_secrets(m_apikey, m_secret));
        });
    if (!verdict)
        return std::nullopt;
    if (verdict->kind != AnswerKind::Done)
        throw AppError(verdict->reason);
    m_token = _baidu_read_token(resp, _baidu_secrets(m_apikey, m_secret));
    return m_token;
}

SegmentOutcome BaiduASR::recognise_segment(const Walk& walk, int index, const SpeechSegment& seg) {
    const auto [st, et] = seg;
    const std::string pcm = _read_pcm_segment_from_wav(walk.wf, st, std::max(MIN_READ_S, et - st));
    if (pcm.empty())
        return SegmentOutcome::answered({st, et, ""});
    const std::optional<std::string> token = access_token(walk, index);
    if (!token)
        return SegmentOutcome::stopped();
    HttpRequest req = _baidu_asr_request(m_endpoint.asr_base, *token, walk.dev_pid, walk.rate,
                                         _build_wav_bytes(pcm, walk.nch, walk.width, walk.rate));
    req.timeout = m_endpoint.timeout;
    req.stop = walk.stop;
    const Secrets secrets = _baidu_secrets(m_apikey, m_secret, *token);
    BaiduAnswer answer;
    const std::optional<Verdict> verdict =
        ask_with_retries(m_endpoint.retry, walk.stop, walk.log, index + 1, [&] {
            const HttpResponse resp = send_unless_stopped(*m_endpoint.http, req);
            answer = _baidu_answer(resp, secrets);
            return _baidu_classify(resp, answer, secrets);
        });
    if (!verdict)
        return SegmentOutcome::stopped();
    if (verdict->kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict->reason);
    const BaiduReading reading = _baidu_read_answer(answer.value);
    if (reading.warn && walk.log)
        walk.log("[BAIDU WARN] seg " + std::to_string(index) + ": " + answer.shown);
    return SegmentOutcome::answered({st, et, reading.text});
}

} // namespace qiravox
