// The common interface of the four recognition services. A provider object
// serves one media file on the job's worker thread; it overrides exactly one
// of the two operations, the other fails as not implemented.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/types.h"

namespace qiravox {

using LogFn = std::function<void(const std::string& line)>;
using ProgressFn = std::function<void(int done, int total)>; // may be empty
using StopFn = std::function<bool()>;                         // may be empty

class ASRProvider {
public:
    virtual ~ASRProvider() = default;

    // One item per handled segment, in segment order (segment-wise services).
    // Returns the prefix handled so far once `should_stop` answers true.
    virtual std::vector<TimedText> transcribe_segments(const std::filesystem::path& wav_path,
                                                       const std::vector<SpeechSegment>& segments,
                                                       const std::string& model_name,
                                                       const std::string& lang_code,
                                                       const LogFn& log,
                                                       const ProgressFn& progress_cb,
                                                       const StopFn& should_stop);

    // The utterances of the whole recording (whole-file services).
    virtual std::vector<TimedText> transcribe_file(const std::filesystem::path& wav_path,
                                                   const std::string& model_name,
                                                   const std::string& lang_code, const LogFn& log,
                                                   const ProgressFn& progress_cb,
                                                   const StopFn& should_stop);

    // Word timestamps of the last transcribe_file call, when the service has them.
    virtual std::optional<std::vector<WordItem>> last_word_items() const { return std::nullopt; }
};

} // namespace qiravox
