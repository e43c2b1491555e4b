// AliyunASR: segment-wise recognition with the Aliyun NLS short-sentence
// gateway (one POST of raw PCM per segment, authorised by an NLS token), the
// token fetch with an AccessKey pair when no token is configured, and the
// refresh of a refused token, which the result hands to the pipeline to be
// saved. Several segments are sent at a time; a refused token is refreshed
// once, by the first segment that meets the refusal, while the others wait
// for the new one. A token from the AccessKey pair serves the batch's later
// files too, through the batch's kept tokens.
#pragma once

#include "common/log_text.h"
#include "providers/aliyun/aliyun_protocol.h"
#include "providers/aliyun/aliyun_token.h"
#include "providers/asr_provider.h"
#include "providers/segment_walk.h"
#include "providers/service_seam.h"
#include "providers/shared_token.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

// The curl client, the gateway of `region` (`base_url`, with a note when the
// cn-shanghai gateway serves a region without one) and its token host
// (`auth_url`), the system clock. Throws AppError when the HTTP component is
// missing.
ServiceSeam aliyun_seam(const std::string& region);

// The log line that names the cn-shanghai gateway serving `region`.
std::string aliyun_shanghai_fallback_note(const std::string& region);

class AliyunASR : public ASRProvider {
  public:
    // Values are kept exactly as given. Throws AppError when the HTTP
    // component is missing.
    AliyunASR(std::string appkey, std::string token, std::string region = "cn-shanghai",
              std::string ak = "", std::string sk = "", LogFn log = {},
              AliyunRequestOptions options = {});
    AliyunASR(std::string appkey, std::string token, std::string region, std::string ak,
              std::string sk, LogFn log, ServiceSeam seam, AliyunRequestOptions options = {});

    // `model_name` and `lang_code` are ignored (the AppKey binds the model).
    // The seam's note on the gateway is logged once per process. A token
    // refreshed on the way comes back in `learned` ("aliyun_token",
    // "aliyun_token_fetched_at"). Throws AppError when there is no token and
    // none can be fetched (with the token service's own reason when the
    // AccessKey pair was refused), when the gateway refuses the token after a
    // refresh (or without an AccessKey pair to refresh it) and when the WAV
    // cannot be opened. A segment whose answer still is an error after its
    // retries is failed. A stop during the first token fetch throws
    // JobStopped.
    Recognition transcribe_segments(const std::filesystem::path& wav_path,
                                    const std::vector<SpeechSegment>& segments,
                                    const std::string& model_name, const std::string& lang_code,
                                    const LogFn& log, const ProgressFn& progress_cb,
                                    std::stop_token stop) override;

    static std::string _percent_encode(std::string_view text);

    // A token in place of `stale`, the one refused: the batch's kept token
    // when it is another, else a new one. On success keeps it, with the UTC
    // time of the fetch, for the result's `learned` and returns true. Logs
    // either outcome (to `retry`'s log when given). With `retry`, the token
    // requests are asked again as a job's requests are; throws JobStopped
    // when its stop ends a request or a wait. One caller at a time.
    bool _refresh_token(const std::string& why = "", const TokenFetchRetry* retry = nullptr,
                        const std::string& stale = "");

    const std::string& token() const { return m_token; }

    void keep_tokens(std::shared_ptr<BatchTokens> tokens) override { m_batch = std::move(tokens); }

  private:
    SegmentOutcome recognise_segment(const SegmentTask& task, SharedToken& shared);
    // A new token; none with the token service's reason in `refusal`.
    std::optional<BatchTokens::Token> fetch_token(const TokenFetchRetry* retry,
                                                  std::string& refusal);
    // A token of the AccessKey pair: without kept tokens `fetch`'s; with
    // them the kept one (one other than `stale` when given), else `fetch`'s,
    // kept for the later files.
    std::optional<std::string> keyed_token(const std::optional<std::string>& stale,
                                           const BatchTokens::Fetch& fetch);
    // Which kept token is this provider's: the token service, region and keys.
    std::string batch_key() const;
    // A segment's body and the "format" query member that names it.
    struct GatewayBody {
        std::string bytes;
        std::string_view format;
    };
    GatewayBody gateway_body(const SegmentAudio& audio) const;
    HttpResponse post_audio(const GatewayBody& body, const std::string& token,
                            const std::stop_token& stop);
    void emit(const LogFn& log, const std::string& line) const;
    // Answers and error texts are logged; the token in use, the configured
    // token and the AccessKey secret never reach the log even if a server
    // echoes them.
    Secrets secrets_with(const std::string& token) const;

    std::string m_appkey;
    std::string m_token; // changed by a refresh, read by its caller only
    const std::string m_configured_token;
    std::string m_region;
    std::string m_ak;
    std::string m_sk;
    std::shared_ptr<BatchTokens> m_batch;
    LogFn m_log;
    ServiceSeam m_seam;
    AliyunRequestOptions m_options;
    std::vector<std::pair<std::string, std::string>> m_refreshed; // what a refresh left to store
};

} // namespace qiravox
