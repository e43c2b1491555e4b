// BaiduASR: every speech segment recognised separately by Baidu short speech
// recognition over its REST API. The access token is fetched once per
// provider object, before the first request. One object per media file, used
// by the job's worker thread only.
#pragma once

#include "net/http_client.h"
#include "providers/asr_provider.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace qiravox {

// Where and how the provider talks to the service (tests replace it).
struct BaiduEndpoint {
    std::shared_ptr<HttpClient> http;
    std::string oauth_base; // scheme://host[:port] of the token service
    std::string asr_base;   // scheme://host[:port] of the recognition service
    std::chrono::milliseconds timeout{60000};
};

// The production endpoint: the curl client and the service_urls.h bases.
BaiduEndpoint default_baidu_endpoint();

class BaiduASR : public ASRProvider {
  public:
    // The REST API identifies the application by its API Key; the AppID is
    // accepted for the settings' sake and not sent.
    BaiduASR(std::string appid, std::string apikey, std::string secret);
    BaiduASR(std::string appid, std::string apikey, std::string secret, BaiduEndpoint endpoint);

    // Throws AppError when the WAV cannot be opened or the keys are refused
    // (the whole file fails); answers with an error become "[BAIDU WARN]"
    // lines and empty texts.
    std::vector<TimedText> transcribe_segments(const std::filesystem::path& wav_path,
                                               const std::vector<SpeechSegment>& segments,
                                               const std::string& model_name,
                                               const std::string& lang_code, const LogFn& log,
                                               const ProgressFn& progress_cb,
                                               std::stop_token stop) override;

  private:
    const std::string& access_token(const std::stop_token& stop);
    std::string recognise(int dev_pid, int rate, int seg_index, const std::string& wav_bytes,
                          const LogFn& log, const std::stop_token& stop);

    std::string m_apikey;
    std::string m_secret;
    BaiduEndpoint m_endpoint;
    std::optional<std::string> m_token;
};

} // namespace qiravox
