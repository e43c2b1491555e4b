// The common interface of the four recognition services. A provider object
// serves one media file on the job's worker thread; it overrides exactly one
// of the two operations, the other fails as not implemented.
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

class ASRProvider {
  public:
    virtual ~ASRProvider() = default;

    // One item per handled segment, in segment order (segment-wise services).
    // Returns the prefix handled so far once a stop is requested.
    virtual std::vector<TimedText>
    transcribe_segments(const std::filesystem::path& wav_path,
                        const std::vector<SpeechSegment>& segments, const std::string& model_name,
                        const std::string& lang_code, const LogFn& log,
                        const ProgressFn& progress_cb, std::stop_token stop);

    // The utterances of the whole recording (whole-file services).
    virtual std::vector<TimedText> transcribe_file(const std::filesystem::path& wav_path,
                                                   const std::string& model_name,
                                                   const std::string& lang_code, const LogFn& log,
                                                   const ProgressFn& progress_cb,
                                                   std::stop_token stop);

    // Word timestamps of the last transcribe_file call, when the service has them.
    virtual std::optional<std::vector<WordItem>> last_word_items() const { return std::nullopt; }
};

} // namespace qiravox
