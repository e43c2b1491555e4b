/*
 * Runs a file's segments through walk_segments, whose callback turns one segment into one request
 * and one outcome. The payload and JSON body are made once per segment; signing, sending and
 * reading the answer repeat inside ask_with_retries until it settles on a verdict. A Done answer
 * becomes a TimedText with its words moved onto the file's timeline, and the words of the segments
 * are then joined into one list. The credential, region, seam and options are set on construction
 * and shared by the workers, which don't reassign them.
 */
#include "providers/tencent/tencent_asr.h"

#include "audio/wav_segment.h"
#include "common/text_util.h"
#include "net/service_urls.h"

namespace qiravox {

namespace {

// How long the audio sent for a segment lasts: the word times of its answer
// lie inside it.
double sent_seconds(const SegmentAudio& audio) {
    // The cast makes the whole product floating point. 16000 Hz mono with 2-byte samples gives
    // 32000 bytes a second, so 48000 bytes last 1.5 s. Channels, width and rate must all be
    // nonzero.
    const double bytes_per_second =
        static_cast<double>(audio.channels) * audio.sample_width * audio.frame_rate;
    return static_cast<double>(audio.pcm.size()) / bytes_per_second;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

} // namespace

// Requests are signed with the keys themselves, so there is no token to fetch and auth_url stays
// empty.
ServiceSeam tencent_seam() {
    return {.http = make_curl_client(), .base_url = tencent_base_url(), .auth_url = {}};
}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region,
                       TencentRequestOptions options)
    : TencentASR(std::move(secret_id), std::move(secret_key), std::move(region), tencent_seam(),
                 std::move(options)) {}

TencentASR::TencentASR(std::string secret_id, std::string secret_key, std::string region,
                       ServiceSeam seam, TencentRequestOptions options)
    : m_cred{std::move(secret_id), std::move(secret_key)}, m_region(std::move(region)),
      m_seam(std::move(seam)), m_options(std::move(options)) {}

Recognition TencentASR::transcribe_segments(const std::filesystem::path& wav_path,
                                            const std::vector<SpeechSegment>& segments,
                                            const std::string& model_name, const std::string&,
                                            const LogFn& log, const ProgressFn& progress_cb,
                                            std::stop_token stop) {
    const std::string engine_type = tencent_engine_type(model_name);
    Recognition rec = walk_segments(
        wav_path, segments, m_seam.parallel_requests, progress_cb, stop, log,
        [&](const SegmentTask& task) { return recognise_segment(task, engine_type); });
    // Copied, not moved, because the items keep their own words. word_items is assigned only when
    // at least one word came.
    std::vector<WordItem> words;
    for (const TimedText& item : rec.items)
        words.insert(words.end(), item.words.begin(), item.words.end());
    if (!words.empty())
        rec.word_items = std::move(words);
    return rec;
}

SegmentOutcome TencentASR::recognise_segment(const SegmentTask& task,
                                             const std::string& engine_type) {
    const auto [st, et] = task.seg;
    const SegmentAudio& audio = task.audio;
    const UploadPayload payload = upload_payload(audio.pcm, audio.channels, audio.sample_width,
                                                 audio.frame_rate, m_seam.upload);
    // The format is named from payload.format, not from the one asked for: samples Opus can't take
    // come back as WAV.
    const std::string body = tencent_request_body(
        engine_type, task.index, payload.bytes, m_options,
        payload.format == UploadFormat::OggOpus ? TENCENT_FORMAT_OGG_OPUS : TENCENT_FORMAT_WAV);
    // Lives outside the lambda so that the last try's answer is still there after the retries;
    // each try overwrites it.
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
    // A missing, null or non-string "Result" counts as empty. The segment is then still answered,
    // with its times and no text, rather than failed.
    const auto result = answer.response.find("Result");
    const bool has_text = result != answer.response.end() && result->is_string() &&
                          !result->get<std::string>().empty();
    if (!has_text) {
        if (task.log)
            task.log("[TENCENT WARN] seg " + std::to_string(task.index) +
                     " empty Result, resp: " + answer.shown);
        return SegmentOutcome::answered({st, et, ""});
    }
    TimedText item{st, et, trim(result->get<std::string>())};
    // The length comes from the PCM, not the payload, whose size says nothing about duration once
    // compressed.
    item.words = tencent_words(answer.response, st, sent_seconds(audio));
    return SegmentOutcome::answered(std::move(item));
}

} // namespace qiravox
