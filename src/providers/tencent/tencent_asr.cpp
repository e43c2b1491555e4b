#include "providers/tencent/tencent_asr.h"

#include "audio/wav_segment.h"
#include "common/text_util.h"
#include "net/service_urls.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double MIN_READ_S = 0.2;

} // namespace

// What one transcribe_segments call shares between its segments.
struct TencentASR::Walk {
    WavReader& wf;
    std::string engine_type;
    int nch;
    int width;
    int rate;
    const LogFn& log;
    const std::stop_token& stop;
};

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
    WavReader wf(wav_path);
    const Walk walk{wf,
                    _tencent_engine_type(model_name),
                    wf.channels() > 0 ? wf.channels() : 1,
                    wf.sample_width() > 0 ? wf.sample_width() : 2,
                    wf.frame_rate() > 0 ? wf.frame_rate() : 16000,
                    log,
                    stop};
    return walk_segments(segments, progress_cb, stop, log, [&](int i, const SpeechSegment& seg) {
        return recognise_segment(walk, i, seg);
    });
}

SegmentOutcome TencentASR::recognise_segment(const Walk& walk, int index,
                                             const SpeechSegment& seg) {
    const auto [st, et] = seg;
    const std::string pcm = _read_pcm_segment_from_wav(walk.wf, st, std::max(MIN_READ_S, et - st));
    if (pcm.empty())
        return SegmentOutcome::answered({st, et, ""});
    const std::string body = _tencent_request_body(
        walk.engine_type, index, _build_wav_bytes(pcm, walk.nch, walk.width, walk.rate));
    TencentAnswer answer;
    const std::optional<Verdict> verdict =
        ask_with_retries(m_endpoint.retry, walk.stop, walk.log, index + 1, [&] {
            // Signed anew for every try: the signature carries the time.
            HttpRequest req = _tencent_build_request(m_cred, m_region, m_endpoint.base_url,
                                                     m_endpoint.unix_now(), body);
            req.timeout = m_endpoint.timeout;
            req.stop = walk.stop;
            answer = _tencent_read_answer(send_unless_stopped(*m_endpoint.http, req),
                                          {m_cred.secret_key});
            return answer.verdict;
        });
    if (!verdict)
        return SegmentOutcome::stopped();
    if (verdict->kind != AnswerKind::Done)
        return SegmentOutcome::failed(verdict->reason);
    const auto result = answer.response.find("Result");
    const bool has_text = result != answer.response.end() && result->is_string() &&
                          !result->get<std::string>().empty();
    if (!has_text) {
        if (walk.log)
            walk.log("[TENCENT WARN] seg " + std::to_string(index) +
                     " empty Result, resp: " + answer.shown);
        return SegmentOutcome::answered({st, et, ""});
    }
    return SegmentOutcome::answered({st, et, trim(result->get<std::string>())});
}

} // namespace qiravox
