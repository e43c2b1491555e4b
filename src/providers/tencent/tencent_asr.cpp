#include "providers/tencent/tencent_asr.h"

#include "audio/wav_segment.h"
#include "common/text_util.h"
#include "net/service_urls.h"

namespace qiravox {

namespace {

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

} // namespace

ServiceSeam tencent_seam() {
    return {.http = make_curl_client(), .base_url = tencent_base_url(), .auth_url = {}};
}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region)
    : TencentASR(std::move(secret_id), std::move(secret_key), std::move(region), tencent_seam()) {}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region,
                       ServiceSeam seam)
    : m_cred{std::move(secret_id), std::move(secret_key)}, m_region(std::move(region)),
      m_seam(std::move(seam)) {}

Recognition TencentASR::transcribe_segments(const std::filesystem::path& wav_path,
                                            const std::vector<SpeechSegment>& segments,
                                            const std::string& model_name, const std::string&,
                                            const LogFn& log, const ProgressFn& progress_cb,
                                            std::stop_token stop) {
    const std::string engine_type = tencent_engine_type(model_name);
    return walk_segments(
        wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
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
    const Verdict verdict = ask_with_retries(
        m_seam.retry, task.stop, task.log, task.index + 1,
        [&] {
            // Signed anew for every try: the signature carries the time.
            HttpRequest req = tencent_build_request(m_cred, m_region, m_seam.base_url,
                                                    unix_seconds(m_seam.clock.now()), body);
            req.timeout = m_seam.request_timeout;
            req.stop = task.stop;
            answer = tencent_read_answer(m_seam.http->send(req), {m_cred.secret_key});
            return answer.verdict;
        },
        task.pacer);
    if (verdict.kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict.reason);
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
