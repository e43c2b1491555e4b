// BaiduASR: every speech segment recognised separately by Baidu short speech
// recognition over its REST API, several segments at a time. The access
// token is fetched by the first request that needs it while the others wait,
// once per provider object, or taken from the batch's kept tokens, which a
// fetch here refills. One object per media file; transcribe_segments is
// called by the job's worker thread, its segments run on the walk's workers.
#pragma once

#include "providers/asr_provider.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/segment_walk.h"
#include "providers/service_seam.h"
#include "providers/shared_token.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qiravox {

// The production seam: the curl client, the service_urls.h bases (the
// recognition service, and the OAuth token service as `auth_url`).
ServiceSeam baidu_seam();

class BaiduASR : public ASRProvider {
  public:
    // The REST API identifies the application by its API Key; the AppID is
    // accepted for the settings' sake and not sent.
    // `lm_id`: a self-trained language model sent with every request.
    BaiduASR(std::string appid, std::string apikey, std::string secret,
             std::optional<std::int64_t> lm_id = std::nullopt);
    BaiduASR(std::string appid, std::string apikey, std::string secret, ServiceSeam seam,
             std::optional<std::int64_t> lm_id = std::nullopt);

    // Throws AppError when the WAV cannot be opened, the token service stays
    // unreachable or the keys are refused (the whole file fails). A segment
    // whose answer still is an error after its retries is failed; "no clear
    // speech" is a "[BAIDU WARN]" line and an empty text.
    Recognition transcribe_segments(const std::filesystem::path& wav_path,
                                    const std::vector<SpeechSegment>& segments,
                                    const std::string& model_name, const std::string& lang_code,
                                    const LogFn& log, const ProgressFn& progress_cb,
                                    std::stop_token stop) override;

    void keep_tokens(std::shared_ptr<BatchTokens> tokens) override { m_batch = std::move(tokens); }

  private:
    SegmentOutcome recognise_segment(const SegmentTask& task, int dev_pid);
    // One try of a segment's request with `token`; `answer` gets the answer.
    Verdict ask(const SegmentTask& task, int dev_pid, const std::string& wav,
                const std::string& token, BaiduAnswer& answer);
    // The token: the batch's kept one, else fetched once. Throws JobStopped
    // when a stop ends the fetch, or when another request's fetch failed
    // (its error ends the file).
    std::string access_token(const SegmentTask& task);
    // A token in place of `stale`, which the service refused: the one another
    // request fetched already, else a new one; none when none came.
    std::optional<std::string> renewed_token(const SegmentTask& task, const std::string& stale);
    BatchTokens::Token fetch_token(const SegmentTask& task);
    // Which kept token is this provider's: the token service and the keys.
    std::string batch_key() const;

    std::string m_apikey;
    std::string m_secret;
    ServiceSeam m_seam;
    std::optional<std::int64_t> m_lm_id;
    SharedToken m_token;
    std::shared_ptr<BatchTokens> m_batch;
    // The token the batch kept from an earlier file, when this file took it;
    // set before any request is sent.
    std::string m_kept;
};

} // namespace qiravox
