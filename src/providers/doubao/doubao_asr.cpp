#include "providers/doubao/doubao_asr.h"

#include "audio/frame_energy.h"
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "providers/doubao/doubao_chunks.h"
#include "providers/doubao/doubao_settings.h"

namespace qiravox {

namespace {

// An upper bound of the Ogg Opus upload's bytes per second of audio: the
// encoder's 32 kbit/s (4,000 bytes) with a tenth more for the Ogg pages and
// the encoder's own variation.
constexpr double OGG_OPUS_UPLOAD_BYTES_PER_SECOND = 4400.0;

// The progress callback belongs to the caller; its failures never end a
// recognition.
void report_progress(const ProgressFn& progress_cb, int done, int total) {
    if (!progress_cb)
        return;
    try {
        progress_cb(done, total);
    } catch (...) {
    }
}

// Without an API key both the APP ID and the Access Token are needed; checked
// before the file is touched.
void require_credentials(const DoubaoCredentials& credentials) {
    if (credentials.api_key.empty()) {
        if (credentials.access_token.empty())
            throw AppError("Access Token 不能为空。");
        if (credentials.app_id.empty())
            throw AppError("APP ID 不能为空。");
    }
}

} // namespace

DoubaoResult transcribe_doubao_audio(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                     const DoubaoCredentials& credentials,
                                     const std::string& service_mode,
                                     const std::string& resource_id, const std::string& language,
                                     const LogFn& log_fn, std::stop_token stop,
                                     const DoubaoRequestOptions& options) {
    const std::string mode = norm_doubao_service_mode(service_mode);
    const std::string resource = norm_doubao_resource_id(resource_id, mode);
    const std::string code = doubao_language_code(language);
    require_credentials(credentials);
    if (mode == DOUBAO_MODE_STANDARD)
        return _transcribe_doubao_standard(seam, media_path, credentials, resource, code, log_fn,
                                           2.0, 900.0, stop, options);
    return _transcribe_doubao_flash(seam, media_path, credentials, resource, code, log_fn, stop,
                                    options);
}

DoubaoASR::DoubaoASR(const DoubaoCredentials& credentials, const std::string& service_mode,
                     const std::string& resource_id, DoubaoRequestOptions options)
    : DoubaoASR(credentials, service_mode, resource_id, doubao_seam(), std::move(options)) {}

DoubaoASR::DoubaoASR(const DoubaoCredentials& credentials, const std::string& service_mode,
                     const std::string& resource_id, ServiceSeam seam, DoubaoRequestOptions options)
    : m_credentials{trim(std::string_view(credentials.app_id)),
                    trim(std::string_view(credentials.access_token)),
                    trim(std::string_view(credentials.api_key))},
      m_service_mode(norm_doubao_service_mode(service_mode)),
      m_resource_id(norm_doubao_resource_id(resource_id, m_service_mode)), m_seam(std::move(seam)),
      m_options(std::move(options)) {}

Recognition DoubaoASR::transcribe_file(const std::filesystem::path& wav_path,
                                       const std::string& model_name, const std::string& lang_code,
                                       const LogFn& log, const ProgressFn& progress_cb,
                                       std::stop_token stop) {
    (void)model_name;
    throw_if_stopped(stop);
    require_credentials(m_credentials);
    const std::vector<SpeechSegment> spans = request_spans(wav_path, log);
    const int n = static_cast<int>(spans.size());
    // A chunk that fails after its retries leaves the file partial, as a
    // failed segment does; the other chunks still count.
    std::vector<DoubaoResult> parts(spans.size());
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        report_progress(progress_cb, i, n);
        const auto recognise = [&] {
            const DoubaoAudio audio =
                n == 1 && m_seam.upload == UploadFormat::Wav
                    ? DoubaoAudio(wav_path)
                    : doubao_audio(wav_path, n == 1 ? std::nullopt : std::optional(spans[i]),
                                   m_seam.upload);
            return transcribe_doubao_audio(m_seam, audio, m_credentials, m_service_mode,
                                           m_resource_id, lang_code, log, stop, m_options);
        };
        if (n == 1) {
            parts[0] = recognise();
            continue;
        }
        try {
            parts[i] = recognise();
        } catch (const AppError& e) {
            ++failed;
            if (log)
                log("[WARN] 第 " + std::to_string(i + 1) + " 块识别失败：" + e.what());
        }
    }
    if (n > 1 && failed == n)
        throw AppError("豆包语音的 " + std::to_string(n) + " 块都识别失败。");
    DoubaoResult result =
        n == 1 ? std::move(parts.front()) : join_doubao_chunks(spans, std::move(parts));
    // Unasked, a speaker the answer names anyway is not the user's choice:
    // the results stay as they were without the option.
    if (!m_options.enable_speaker_info)
        for (TimedText& item : result.items)
            item.speaker.clear();
    report_progress(progress_cb, n, n);
    return {.items = std::move(result.items),
            .word_items = std::move(result.word_items),
            .outcome = failed > 0 ? Outcome::partial : Outcome::done,
            .failed = failed,
            .learned = {},
            .failed_unit = "块"};
}

std::vector<SpeechSegment> DoubaoASR::request_spans(const std::filesystem::path& wav_path,
                                                    const LogFn& log) const {
    const bool compressed = m_seam.upload == UploadFormat::OggOpus;
    // A WAV upload sends the file as it is: one the reader refuses fails in
    // the request with the file system's or the service's own words.
    std::optional<WavReader> opened;
    try {
        opened.emplace(wav_path);
    } catch (const AppError&) {
        if (compressed)
            throw;
        return {{0.0, 0.0}};
    }
    const WavReader& wav = *opened;
    const double seconds =
        wav.frame_rate() > 0 ? static_cast<double>(wav.frames_in_file()) / wav.frame_rate() : 0.0;
    // The encoder's 32 kbit/s with room for the Ogg pages; the WAV's exact rate.
    const DoubaoPayloadSize size =
        compressed
            ? DoubaoPayloadSize{OGG_OPUS_UPLOAD_BYTES_PER_SECOND, 0}
            : DoubaoPayloadSize{
                  static_cast<double>(wav.frame_rate()) * wav.channels() * wav.sample_width(), 44};
    if (!doubao_needs_chunks(seconds, size))
        return {{0.0, seconds}};
    std::vector<SpeechSegment> spans =
        doubao_chunk_spans(seconds, size, wav_frame_rms(wav_path, DOUBAO_CHUNK_FRAME_MS));
    if (log)
        log("[DOUBAO] 录音超过单次请求的上限（2 小时或 100 MB），分 " +
            std::to_string(spans.size()) + " 段发送。");
    return spans;
}

} // namespace qiravox
