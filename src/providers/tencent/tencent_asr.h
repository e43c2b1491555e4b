// TencentASR: every speech segment recognised separately by Tencent Cloud
// sentence recognition over its HTTPS API with TC3-HMAC-SHA256 signing.
// Each segment is sent whole: the job splits speech longer than the service
// takes before it gets here. Several segments are sent at a time. One object
// per media file; transcribe_segments is called by the job's worker thread,
// its segments run on the walk's workers.
#pragma once

#include "net/http_client.h"
#include "providers/asr_provider.h"
#include "providers/request_retry.h"
#include "providers/segment_walk.h"
#include "providers/tencent/tencent_protocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qiravox {

// Where and how the provider talks to the service (tests replace it).
struct TencentEndpoint {
    std::shared_ptr<HttpClient> http;
    std::string base_url;                   // scheme://host[:port]
    std::function<std::int64_t()> unix_now; // seconds, for X-TC-Timestamp
    std::chrono::milliseconds timeout{60000};
    RetryPolicy retry{};
    int parallel_requests = 1; // segments recognised side by side
};

// The production endpoint: the curl client, tencent_base_url() and the UTC clock.
TencentEndpoint default_tencent_endpoint();

class TencentASR : public ASRProvider {
  public:
    TencentASR(std::string secret_id, std::string secret_key, std::string region);
    TencentASR(std::string secret_id, std::string secret_key, std::string region,
               TencentEndpoint endpoint);

    // A segment whose answer still is an error after its retries is failed;
    // an empty "Result" is a "[TENCENT WARN]" line and an empty text. Throws
    // AppError when the WAV cannot be opened or the service refuses the keys.
    SegmentTranscript transcribe_segments(const std::filesystem::path& wav_path,
                                          const std::vector<SpeechSegment>& segments,
                                          const std::string& model_name,
                                          const std::string& lang_code, const LogFn& log,
                                          const ProgressFn& progress_cb,
                                          std::stop_token stop) override;

  private:
    SegmentOutcome recognise_segment(const SegmentTask& task, const std::string& engine_type);

    TencentCredential m_cred;
    std::string m_region;
    TencentEndpoint m_endpoint;
};

} // namespace qiravox
