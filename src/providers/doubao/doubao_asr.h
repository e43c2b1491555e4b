// The Doubao provider: checks the credentials, chooses the route from the
// service mode and hands the utterances with their word timestamps to the
// writer.
#pragma once

#include "providers/asr_provider.h"
#include "providers/doubao/doubao_routes.h"

#include <filesystem>
#include <string>

namespace qiravox {

// Normalises the mode and resource id, maps the language and runs the
// mode's route with its production poll interval and deadline. Without an
// API key both the APP ID and the Access Token are needed. Throws AppError
// ("Access Token 不能为空。", "APP ID 不能为空。" before any file access,
// then every failure of the route). Worker thread.
DoubaoResult transcribe_doubao_audio(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                     const DoubaoCredentials& credentials,
                                     const std::string& service_mode = "极速版",
                                     const std::string& resource_id = "",
                                     const std::string& language = "zh", const LogFn& log_fn = {},
                                     std::stop_token stop = {},
                                     const DoubaoRequestOptions& options = {});

class DoubaoASR final : public ASRProvider {
  public:
    // Credentials are trimmed; mode and resource id are normalised. Items
    // carry their speakers only when `options` ask for speaker labels.
    explicit DoubaoASR(const DoubaoCredentials& credentials,
                       const std::string& service_mode = "极速版",
                       const std::string& resource_id = "", DoubaoRequestOptions options = {});
    // The same with a chosen seam (tests, other hosts).
    DoubaoASR(const DoubaoCredentials& credentials, const std::string& service_mode,
              const std::string& resource_id, ServiceSeam seam, DoubaoRequestOptions options = {});

    // One whole-file recognition: the utterances and their words, from one
    // request, or one per chunk of a recording over the limits of one request
    // (2 h, 10^8 bytes of the audio sent), joined, with the progress counting
    // the chunks; a chunk that fails leaves the result partial. A stop before
    // it, during one of its requests, a back-off wait or the standard route's
    // poll throws JobStopped.
    Recognition transcribe_file(const std::filesystem::path& wav_path,
                                const std::string& model_name, const std::string& lang_code,
                                const LogFn& log, const ProgressFn& progress_cb,
                                std::stop_token stop) override;

    const std::string& service_mode() const { return m_service_mode; }
    const std::string& resource_id() const { return m_resource_id; }
    const DoubaoRequestOptions& options() const { return m_options; }

  private:
    // The spans of the recording that go in one request each: the whole
    // recording, or its chunks when it is over a limit of one request.
    std::vector<SpeechSegment> request_spans(const std::filesystem::path& wav_path,
                                             const LogFn& log) const;

    DoubaoCredentials m_credentials;
    std::string m_service_mode;
    std::string m_resource_id;
    ServiceSeam m_seam;
    DoubaoRequestOptions m_options;
};

} // namespace qiravox
