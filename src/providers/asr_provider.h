// The common interface of the four recognition services. A provider object
// serves one media file on the job's worker thread; it overrides exactly one
// of the two operations, the other fails as not implemented. The
// segment-wise services recognise several segments at a time and call `log`
// and `progress_cb` from their worker threads, one call at a time.
#pragma once

#include "common/types.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

using LogFn = std::function<void(const std::string& line)>;
using ProgressFn = std::function<void(int done, int total)>; // may be empty

// The longest audio a segment-wise service is sent in one request, in
// seconds: under every service's limit (60 s, and Baidu's 2 MB of Base64).
inline constexpr double SEGMENT_MAX_SECONDS = 45.0;

// What a segment-wise recognition gives back. `items` holds one item per
// answered segment, in segment order (a segment without samples counts as
// answered, with an empty text). The result is complete only when every
// segment was answered: `failed` segments got no answer even after their
// retries, and `stopped` means a stop ended the walk before the last one.
struct SegmentTranscript {
    std::vector<TimedText> items;
    int failed = 0;
    bool stopped = false;

    bool complete() const { return failed == 0 && !stopped; }
};

class ASRProvider {
  public:
    virtual ~ASRProvider() = default;

    // The answered segments (segment-wise services). Throws AppError when the
    // file cannot be recognised at all, the service refusing the credentials
    // included; a stop or a segment that fails leaves an incomplete result.
    virtual SegmentTranscript transcribe_segments(const std::filesystem::path& wav_path,
                                                  const std::vector<SpeechSegment>& segments,
                                                  const std::string& model_name,
                                                  const std::string& lang_code, const LogFn& log,
                                                  const ProgressFn& progress_cb,
                                                  std::stop_token stop);

    // The utterances of the whole recording (whole-file services). Throws
    // AppError on a failure and JobStopped when a stop ends the recognition.
    virtual std::vector<TimedText> transcribe_file(const std::filesystem::path& wav_path,
                                                   const std::string& model_name,
                                                   const std::string& lang_code, const LogFn& log,
                                                   const ProgressFn& progress_cb,
                                                   std::stop_token stop);

    // Word timestamps of the last transcribe_file call, when the service has them.
    virtual std::optional<std::vector<WordItem>> last_word_items() const { return std::nullopt; }
};

} // namespace qiravox
