/*
 * Gives both recognition operations a default body that throws AppError, so that calling the one a
 * provider does not override fails with a message instead of returning an empty Recognition, whose
 * default outcome would pass as complete.
 */
#include "providers/asr_provider.h"

#include "common/app_error.h"

namespace qiravox {

Recognition ASRProvider::transcribe_segments(const std::filesystem::path&,
                                             const std::vector<SpeechSegment>&, const std::string&,
                                             const std::string&, const LogFn&, const ProgressFn&,
                                             std::stop_token) {
    throw AppError("transcribe_segments 未实现");
}

Recognition ASRProvider::transcribe_file(const std::filesystem::path&, const std::string&,
                                         const std::string&, const LogFn&, const ProgressFn&,
                                         std::stop_token) {
    throw AppError("transcribe_file 未实现");
}

} // namespace qiravox
