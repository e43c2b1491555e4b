// Writes one media file's result in the chosen export format and logs the
// "[DONE] " line. Files are written under a temporary name and renamed into
// place, so a failed write never leaves a truncated result.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "common/types.h"
#include "jobs/live_choices.h"
#include "providers/asr_provider.h"

namespace qiravox {

struct WriteInputs {
    const std::vector<TimedText>& items;
    std::string out_dir; // may be empty: the working directory
    std::string base;
    std::string media;   // for the log line only
    std::string provider_name;
    const ASRProvider& provider; // for last_word_items on the transcript route
    std::filesystem::path tmp_wav;
    std::string fmt;             // read just before writing
    const LiveChoices& choices;  // transcript flag and path, read when the SRT is written
    const LogFn& log;
    std::stop_token stop = {}; // the job's stop request, looked at by the transcript alignment
};

// Throws AppError ("未知导出格式：{fmt}", file errors, transcript errors), and
// JobStopped when a stop ends the transcript alignment (nothing is written).
void write_result(const WriteInputs& in);

} // namespace qiravox
