// Writes one media file's result in the chosen export format to the path it
// is given (output_paths.h decides it) and, for a complete result, logs the
// "[DONE] " line. Files are written under a temporary name and renamed into
// place, so a failed write never leaves a truncated result.
#pragma once

#include "common/types.h"
#include "jobs/live_choices.h"
#include "providers/asr_provider.h"
#include "subtitles/cue_timing.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

struct WriteInputs {
    const std::vector<TimedText>& items;
    // The word timestamps of the recognition, where the service gave them:
    // the readable cues and the transcript route time by them.
    const std::optional<std::vector<WordItem>>& word_items;
    std::string outp;     // where the result goes
    bool partial = false; // an incomplete result: no "[DONE] " line
    std::string media;    // for the log line and a transcript folder's same-named TXT
    std::string provider_name;
    std::filesystem::path tmp_wav;
    std::string fmt;            // read just before writing
    const LiveChoices& choices; // transcript flag and path, read when the SRT is written
    const LogFn& log;
    std::stop_token stop = {}; // the job's stop request, looked at by the transcript alignment
    std::string model{};       // the JSON header only
    std::string language{};    // the JSON header only
    CueOptions cue_options{};  // readable cues of the subtitle formats and the timeline TXT
};

// Whether the subtitles of `fmt` are timed from the user's transcript rather
// than written from the recognised items: results of a service that times
// transcripts (times_transcripts) while the transcript option is on.
bool uses_transcript(std::string_view provider_name, std::string_view fmt, bool use_txt_override);

// Throws AppError ("未知导出格式：{fmt}", file errors, transcript errors), and
// JobStopped when a stop ends the transcript alignment (nothing is written).
void write_result(const WriteInputs& in);

} // namespace qiravox
