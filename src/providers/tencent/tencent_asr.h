// TencentASR: every speech segment recognised separately by Tencent Cloud
// sentence recognition over its HTTPS API with TC3-HMAC-SHA256 signing.
// Each segment is sent whole: the job splits speech longer than the service
// takes before it gets here. Several segments are sent at a time. One object
// per media file; transcribe_segments is called by the job's worker thread,
// its segments run on the walk's workers.
#pragma once

#include "providers/asr_provider.h"
#include "providers/segment_walk.h"
#include "providers/service_seam.h"
#include "providers/tencent/tencent_protocol.h"

#include <string>

namespace qiravox {

// The production seam: the curl client, tencent_base_url() and the system
// clock (its UTC time signs each request).
ServiceSeam tencent_seam();

class TencentASR : public ASRProvider {
  public:
    TencentASR(std::string secret_id, std::string secret_key, std::string region,
               TencentRequestOptions options = {});
    TencentASR(std::string secret_id, std::string secret_key, std::string region, ServiceSeam seam,
               TencentRequestOptions options = {});

    // A segment whose answer still is an error after its retries is failed;
    // an empty "Result" is a "[TENCENT WARN]" line and an empty text. Each
    // item carries its segment's usable words, and the result all of them
    // in segment order (none when the service gave none). Throws AppError
    // when the WAV cannot be opened or the service refuses the keys.
    Recognition transcribe_segments(const std::filesystem::path& wav_path,
                                    const std::vector<SpeechSegment>& segments,
                                    const std::string& model_name, const std::string& lang_code,
                                    const LogFn& log, const ProgressFn& progress_cb,
                                    std::stop_token stop) override;

  private:
    SegmentOutcome recognise_segment(const SegmentTask& task, const std::string& engine_type);

    TencentCredential m_cred;
    std::string m_region;
    ServiceSeam m_seam;
    TencentRequestOptions m_options;
};

} // namespace qiravox
