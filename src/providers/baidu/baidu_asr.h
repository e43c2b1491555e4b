// BaiduASR: every speech segment recognised separately by Baidu short speech
// recognition over its REST API, several segments at a time. The access
// token is fetched once per provider object, by the first request that needs
// it while the others wait. One object per media file; transcribe_segments is
// called by the job's worker thread, its segments run on the walk's workers.
#pragma once

#include "net/http_client.h"
#include "providers/asr_provider.h"
#include "providers/request_retry.h"
#include "providers/segment_walk.h"
#include "providers/shared_token.h"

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
    int parallel_requests = 1; // segments recognised side by side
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
    SegmentOutcome recognise_segment(const SegmentTask& task, int dev_pid);
    // The token, fetched once; none when a stop ended the fetch.
    std::optional<std::string> access_token(const SegmentTask& task);

    std::string m_apikey;
    std::string m_secret;
    BaiduEndpoint m_endpoint;
    SharedToken m_token;
};

} // namespace qiravox
