#include "providers/tencent/tencent_asr.h"

#include "audio/wav_segment.h"
#include "common/text_util.h"
#include "net/service_urls.h"

namespace qiravox {

TencentEndpoint default_tencent_endpoint() {
    return {.http = make_curl_client(), .base_url = tencent_base_url(), .unix_now = [] {
                using namespace std::chrono;
                return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
            }};
}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region)
    : TencentASR(std::move(secret_id), std::move(secret_key), std::move(region),
                 default_tencent_endpoint()) {}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region,
                       TencentEndpoint endpoint)
    : m_cred{std::move(secret_id), std::move(secret_key)}, m_region(std::move(region)),
      m_endpoint(std::move(endpoint)) {}

SegmentTranscript TencentASR::transcribe_segments(const std::filesystem::path& wav_path,
                                                  const std::vector<SpeechSegment>& segments,
                                                  const std::string& model_name, const std::string&,
                                                  const LogFn& log, const ProgressFn& progress_cb,
                                                  std::stop_token stop) {
    const std::string engine_type = tencent_engine_type(model_name);
    return walk_segments(
        wav_path, segments, m_endpoint.parallel_requests, progress_cb, stop, log,
        [&](const SegmentTask& task) { return recognise_segment(task, engine_type); });
}

SegmentOutcome TencentASR::recognise_segment(const SegmentTask& task,
                                             const std::string& engine_type) {
    const auto [st, et] = task.seg;
    const SegmentAudio& audio = task.audio;
    const std::string body = tencent_request_body(
        engine_type, task.index,
        _build_wav_bytes(audio.pcm, audio.channels, audio.sample_width, audio.frame_rate));
    TencentAnswer answer;
    const std::optional<Verdict> verdict = ask_with_retries(
        m_endpoint.retry, task.stop, task.log, task.index + 1,
        [&] {
            // Signed anew for every try: the signature carries the time.
            HttpRequest req = tencent_build_request(m_cred, m_region, m_endpoint.base_url,
                                                    m_endpoint.unix_now(), body);
            req.timeout = m_endpoint.timeout;
            req.stop = task.stop;
            answer = tencent_read_answer(send_unless_stopped(*m_endpoint.http, req),
                                         {m_cred.secret_key});
            return answer.verdict;
        },
        task.pacer);
    if (!verdict)
        return SegmentOutcome::stopped();
    if (verdict->kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict->reason);
    const auto result = answer.response.find("Result");
    const bool has_text = result != answer.response.end() && result->is_string() &&
                          !result->get<std::string>().empty();
    if (!has_text) {
        if (task.log)
            task.log("[TENCENT WARN] seg " + std::to_string(task.index) +
                     " empty Result, resp: " + answer.shown);
        return SegmentOutcome::answered({st, et, ""});
    }
    return SegmentOutcome::answered({st, et, trim(result->get<std::string>())});
}

} // namespace qiravox
