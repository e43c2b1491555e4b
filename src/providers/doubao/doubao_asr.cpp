#include "providers/doubao/doubao_asr.h"

#include "common/app_error.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "providers/doubao/doubao_settings.h"

namespace qiravox {

namespace {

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

} // namespace

DoubaoResult transcribe_doubao_audio(const ServiceSeam& seam,
                                     const std::filesystem::path& media_path,
                                     const DoubaoCredentials& credentials,
                                     const std::string& service_mode,
                                     const std::string& resource_id, const std::string& language,
                                     const LogFn& log_fn, std::stop_token stop,
                                     const DoubaoRequestOptions& options) {
    const std::string mode = norm_doubao_service_mode(service_mode);
    const std::string resource = norm_doubao_resource_id(resource_id, mode);
    const std::string code = doubao_language_code(language);
    if (credentials.api_key.empty()) {
        if (credentials.access_token.empty())
            throw AppError("Access Token 不能为空。");
        if (credentials.app_id.empty())
            throw AppError("APP ID 不能为空。");
    }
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
    report_progress(progress_cb, 0, 1);
    DoubaoResult result = transcribe_doubao_audio(m_seam, wav_path, m_credentials, m_service_mode,
                                                  m_resource_id, lang_code, log, stop, m_options);
    // Unasked, a speaker the answer names anyway is not the user's choice:
    // the results stay as they were without the option.
    if (!m_options.enable_speaker_info)
        for (TimedText& item : result.items)
            item.speaker.clear();
    report_progress(progress_cb, 1, 1);
    return {.items = std::move(result.items), .word_items = std::move(result.word_items)};
}

} // namespace qiravox
