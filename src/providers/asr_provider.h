// The common interface of the four recognition services. A provider object
// serves one media file on the job's worker thread; it overrides exactly one
// of the two operations, the other fails as not implemented. The
// segment-wise services recognise several segments at a time and call `log`
// and `progress_cb` from their worker threads, one call at a time.
#pragma once

#include "common/outcome.h"
#include "common/types.h"
#include "providers/batch_tokens.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qiravox {

using LogFn = std::function<void(const std::string& line)>;
using ProgressFn = std::function<void(int done, int total)>; // may be empty

// The longest audio a segment-wise service is sent in one request, in
// seconds: under every service's limit (60 s, and Baidu's 2 MB of Base64).
inline constexpr double SEGMENT_MAX_SECONDS = 45.0;

// What a recognition gives back, from the provider to the writer. `items`
// holds the utterances (whole-file services) or one item per answered
// segment, in segment order (a segment without samples counts as answered,
// with an empty text); `word_items` the word timestamps where the service
// gave them. `outcome` is done for a complete result, partial when `failed`
// segments got no answer even after their retries, stopped when a stop
// ended the walk before the last segment (`failed` may be above 0 then
// too). `learned` holds settings keys and values that the provider obtained
// for later files (a refreshed token); the pipeline stores them after the
// file, since no provider writes settings.
struct Recognition {
    std::vector<TimedText> items;
    std::optional<std::vector<WordItem>> word_items;
    Outcome outcome = Outcome::done;
    int failed = 0;
    std::vector<std::pair<std::string, std::string>> learned;
    // What `failed` counts, as the failure line names it ("1 个语音段识别失败").
    std::string failed_unit = "个语音段";

    bool complete() const { return outcome == Outcome::done; }
};

class ASRProvider {
  public:
    virtual ~ASRProvider() = default;

    // The answered segments (segment-wise services). Throws AppError when the
    // file cannot be recognised at all, the service refusing the credentials
    // included; a stop or a segment that fails leaves an incomplete result.
    virtual Recognition transcribe_segments(const std::filesystem::path& wav_path,
                                            const std::vector<SpeechSegment>& segments,
                                            const std::string& model_name,
                                            const std::string& lang_code, const LogFn& log,
                                            const ProgressFn& progress_cb, std::stop_token stop);

    // The utterances of the whole recording (whole-file services), complete.
    // Throws AppError on a failure and JobStopped when a stop ends the
    // recognition: there is nothing partial to keep.
    virtual Recognition transcribe_file(const std::filesystem::path& wav_path,
                                        const std::string& model_name, const std::string& lang_code,
                                        const LogFn& log, const ProgressFn& progress_cb,
                                        std::stop_token stop);

    // The tokens the batch keeps across its files: a provider that fetches
    // access tokens takes them from here and leaves what it fetches for the
    // later files. The pipeline calls it before the recognition; without it
    // every file fetches its own.
    virtual void keep_tokens(std::shared_ptr<BatchTokens> tokens) { (void)tokens; }
};

} // namespace qiravox
