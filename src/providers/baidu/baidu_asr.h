// BaiduASR: every speech segment recognised separately by Baidu short speech
// recognition over its REST API. The access token is fetched once per
// provider object, before the first request. One object per media file, used
// by the job's worker thread only.
#pragma once

#include "net/http_client.h"
#include "providers/asr_provider.h"
#include "providers/request_retry.h"
#include "providers/segment_walk.h"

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
    RetryPolicy retry{};
};

// The production endpoint: the curl client and the service_urls.h bases.
BaiduEndpoint default_baidu_endpoint();

class BaiduASR : public ASRProvider {
  public:
    // The REST API identifies the application by its API Key; the AppID is
    // accepted for the settings' sake and not sent.
    BaiduASR(std::string appid, std::string apikey, std::string secret);
    BaiduASR(std::string appid, std::string apikey, std::string secret, BaiduEndpoint endpoint);

    // Throws AppError when the WAV cannot be opened, the token service stays
    // unreachable or the keys are refused (the whole file fails). A segment
    // whose answer still is an error after its retries is failed; "no clear
    // speech" is a "[BAIDU WARN]" line and an empty text.
    SegmentTranscript transcribe_segments(const std::filesystem::path& wav_path,
                                          const std::vector<SpeechSegment>& segments,
                                          const std::string& model_name,
                                          const std::string& lang_code, const LogFn& log,
                                          const ProgressFn& progress_cb,
                                          std::stop_token stop) override;

  private:
    struct Walk;

    SegmentOutcome recognise_segment(const Walk& walk, int index, const SpeechSegment& seg);
    // The token, fetched once; none when a stop ended the fetch.
    std::optional<std::string> access_token(const Walk& walk, int index);

    std::string m_apikey;
    std::string m_secret;
    BaiduEndpoint m_endpoint;
    std::optional<std::string> m_token;
};

} // namespace qiravox
