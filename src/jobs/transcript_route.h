// The transcript route: the user's transcript lines timed against the
// recognised utterances and word timestamps, ready for subtitle assembly.
// With readable cues on, long lines become several cues: before the
// alignment when word timestamps time each piece, otherwise by weighted
// shares of the line's span after it. Worker thread.
#pragma once

#include "common/types.h"
#include "providers/asr_provider.h"
#include "subtitles/cue_timing.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

struct TranscriptEntries {
    std::vector<TimedText> entries; // seconds, one per (piece of a) transcript line
    double duration = 0.0;          // the extracted audio's length in seconds
};

// Reads the transcript at `txt_path` (trimmed first), the duration of
// `tmp_wav`, and aligns. Throws AppError for an empty or unreadable
// transcript and when nothing can be timed, JobStopped when `stop` ends the
// alignment.
TranscriptEntries transcript_entries(const std::vector<TimedText>& items,
                                     const std::optional<std::vector<WordItem>>& word_items,
                                     const std::string& txt_path,
                                     const std::filesystem::path& tmp_wav,
                                     const CueOptions& options, const LogFn& log,
                                     const std::stop_token& stop);

} // namespace qiravox
