/*
 * Recognises speech segment by segment, with one WAV reader and one request for each segment that
 * has samples. The walk calls a lambda that limits the span, reads the samples, wraps them as a
 * WAV of their own and passes them to recognise. That method signs, sends and reads the answer,
 * and turns both an error and an empty result into a log line and an empty text, so the segment
 * keeps its place in the list with its times.
 */
#include "providers/tencent_asr.h"

#include "audio/wav_segment.h"
#include "common/text_util.h"
#include "net/service_urls.h"
#include "providers/segment_walk.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr double MIN_READ_S = 0.2;
constexpr double MAX_SEGMENT_S = 59.0;

// Calling an empty std::function throws, so a caller without a log is handled here once.
void emit(const LogFn& log, const std::string& line) {
    if (log)
        log(line);
}

} // namespace

TencentEndpoint default_tencent_endpoint() {
    // The clock is stored as a function, so each request reads the time when it is built.
    return {make_curl_client(), tencent_base_url(), [] {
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

std::vector<TimedText> TencentASR::transcribe_segments(const std::filesystem::path& wav_path,
                                                       const std::vector<SpeechSegment>& segments,
                                                       const std::string& model_name,
                                                       const std::string&, const LogFn& log,
                                                       const ProgressFn& progress_cb,
                                                       std::stop_token stop) {
    const std::string engine_type = _tencent_engine_type(model_name);
    WavReader wf(wav_path);
    // A header value of 0 or less is replaced, since the same three values describe the samples in
    // each WAV built below.
    const int nch = wf.channels() > 0 ? wf.channels() : 1;
    const int width = wf.sample_width() > 0 ? wf.sample_width() : 2;
    const int rate = wf.frame_rate() > 0 ? wf.frame_rate() : 16000;

    return walk_segments(segments, progress_cb, stop, [&](int i, const SpeechSegment& seg) {
        const double st = seg.start;
        double et = seg.end;
        // Very short or reversed spans still read 0.2 s: 10.00 to 10.05 gives a duration of 0.2,
        // while the item keeps its end at 10.05.
        double dur = std::max(MIN_READ_S, et - st);
        if (dur > MAX_SEGMENT_S) {
            // End and duration are cut together so that the item's times match the audio sent: 5
            // to 80 lasts 75 s and becomes 5 to 64 with 59 s.
            et = st + MAX_SEGMENT_S;
            dur = MAX_SEGMENT_S;
        }
        const std::string pcm = _read_pcm_segment_from_wav(wf, st, dur);
        std::string text;
        // Without samples no request is made, and the item is returned with an empty text.
        if (!pcm.empty())
            text = recognise(engine_type, i, _build_wav_bytes(pcm, nch, width, rate), log, stop);
        return TimedText{st, et, std::move(text)};
    });
}

std::string TencentASR::recognise(const std::string& engine_type, int seg_index,
                                  const std::string& wav_bytes, const LogFn& log,
                                  const std::stop_token& stop) {
    // Signed right before sending, because the signature carries the current time.
    HttpRequest req =
        _tencent_build_request(m_cred, m_region, m_endpoint.base_url, m_endpoint.unix_now(),
                               _tencent_request_body(engine_type, seg_index, wav_bytes));
    req.timeout = m_endpoint.timeout;
    req.stop = stop;
    const TencentAnswer answer = _tencent_read_answer(send_unless_stopped(*m_endpoint.http, req));
    const std::string tag = "seg " + std::to_string(seg_index);
    // An empty error is the mark of success, so this test must come before the response is used.
    if (!answer.error.empty()) {
        emit(log, "[TENCENT ERROR] " + tag + ": " + answer.error);
        return "";
    }
    const auto result = answer.response.find("Result");
    // The type is checked before get, which would throw on a number or null.
    const bool has_text = result != answer.response.end() && result->is_string() &&
                          !result->get<std::string>().empty();
    if (!has_text) {
        emit(log, "[TENCENT WARN] " + tag + " empty Result, resp: " +
                      answer.response.dump(-1, ' ', false,
                                           nlohmann::ordered_json::error_handler_t::replace));
        return "";
    }
    return trim(result->get<std::string>());
}

} // namespace qiravox
