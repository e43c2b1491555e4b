/*
 * Recognises the segments of a WAV file one by one: each segment's PCM is cut out, wrapped as a
 * small WAV of its own and posted to the service. walk_segments drives the loop and calls back
 * into recognise, which gets its token from access_token. The token is fetched when the first
 * segment with audio needs it and is then reused from m_token.
 */
#include "providers/baidu_asr.h"

#include "audio/wav_segment.h"
#include "net/service_urls.h"
#include "providers/baidu_protocol.h"
#include "providers/segment_walk.h"

#include <algorithm>

namespace qiravox {

namespace {

// Shortest stretch, in seconds, read for a segment. One lasting 0.05 s is read as 0.2 s from its
// start, while its TimedText keeps the original end.
constexpr double MIN_READ_S = 0.2;

} // namespace

BaiduEndpoint default_baidu_endpoint() {
    return {make_curl_client(), baidu_oauth_base_url(), baidu_asr_base_url()};
}

BaiduASR::BaiduASR(std::string appid, std::string apikey, std::string secret)
    : BaiduASR(std::move(appid), std::move(apikey), std::move(secret), default_baidu_endpoint()) {}

BaiduASR::BaiduASR(std::string, std::string apikey, std::string secret, BaiduEndpoint endpoint)
    : m_apikey(std::move(apikey)), m_secret(std::move(secret)), m_endpoint(std::move(endpoint)) {}

std::vector<TimedText> BaiduASR::transcribe_segments(const std::filesystem::path& wav_path,
                                                     const std::vector<SpeechSegment>& segments,
                                                     const std::string& model_name,
                                                     const std::string&, const LogFn& log,
                                                     const ProgressFn& progress_cb,
                                                     std::stop_token stop) {
    const int dev_pid = _baidu_dev_pid(model_name);
    WavReader wf(wav_path);
    // A header value of zero or less falls back to mono, 2-byte samples or 16000 Hz, so the
    // rebuilt WAV and the request never carry a non-positive one.
    const int nch = wf.channels() > 0 ? wf.channels() : 1;
    const int width = wf.sample_width() > 0 ? wf.sample_width() : 2;
    const int rate = wf.frame_rate() > 0 ? wf.frame_rate() : 16000;

    return walk_segments(segments, progress_cb, stop, [&](int i, const SpeechSegment& seg) {
        const auto [st, et] = seg;
        const std::string pcm = _read_pcm_segment_from_wav(wf, st, std::max(MIN_READ_S, et - st));
        std::string text;
        // Without audio nothing is sent, but the segment still gets an entry with its times and an
        // empty text.
        if (!pcm.empty())
            text = recognise(dev_pid, rate, i, _build_wav_bytes(pcm, nch, width, rate), log, stop);
        return TimedText{st, et, std::move(text)};
    });
}

// m_token is set only once an answer has yielded a token, so a throw leaves it empty and the next
// call asks again. The returned reference points into m_token.
const std::string& BaiduASR::access_token(const std::stop_token& stop) {
    if (!m_token) {
        HttpRequest req = _baidu_token_request(m_endpoint.oauth_base, m_apikey, m_secret);
        req.timeout = m_endpoint.timeout;
        req.stop = stop;
        m_token = _baidu_read_token(send_unless_stopped(*m_endpoint.http, req));
    }
    return *m_token;
}

std::string BaiduASR::recognise(int dev_pid, int rate, int seg_index, const std::string& wav_bytes,
                                const LogFn& log, const std::stop_token& stop) {
    const std::string& token = access_token(stop);
    HttpRequest req = _baidu_asr_request(m_endpoint.asr_base, token, dev_pid, rate, wav_bytes);
    req.timeout = m_endpoint.timeout;
    req.stop = stop;
    const auto answer = _baidu_answer(send_unless_stopped(*m_endpoint.http, req));
    const BaiduReading reading = _baidu_read_answer(answer);
    if (reading.warn && log)
        log("[BAIDU WARN] seg " + std::to_string(seg_index) + ": " +
            _baidu_render_answer(answer, token));
    return reading.text;
}

} // namespace qiravox
