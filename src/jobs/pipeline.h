// The batch loop behind the start command: per media file extract, segment,
// build the provider, recognise, write, remove the temporary WAV. Runs on the
// job's worker thread and reports only through the JobSink.
#pragma once

#include "common/outcome.h"
#include "jobs/job_sink.h"
#include "jobs/live_choices.h"
#include "providers/asr_provider.h"
#include "settings/settings_file.h"
#include "subtitles/cue_timing.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// Values fixed when the job starts, taken on the UI thread.
struct JobInputs {
    std::vector<std::string> media_paths; // UTF-8, exactly as held in the input list
    std::string provider_name;
    std::string model_name; // the trimmed custom id when "自定义模型ID" is chosen
    std::string language;
    CueOptions cue_options; // readable cues: longest cue, punctuation at a cue's end
    // Leave out a media file whose final result its folder's manifest
    // records as that media's complete result with the job's options (a
    // batch that was cut short, run again).
    bool skip_existing = false;
    // Speaker labels asked for ("区分说话人", --speakers); a service without
    // them ignores the choice with one warning per job.
    bool speaker_labels = false;
    // The hotword glossary of this run (--hotwords FILE) in place of the
    // settings' "hotwords"; none: the settings' own.
    std::optional<std::string> hotwords = std::nullopt;
    // Put before the summary status ("分片 2/3：" for one worker's share).
    std::string summary_prefix{};
    // Where this front end's user changes the settings, added to a failure
    // that a change of the settings fixes (GUI_SETTINGS_HINT, CLI_SETTINGS_HINT).
    std::string settings_hint{};
};

using ProviderFactory = std::function<std::unique_ptr<ASRProvider>(
    const std::string& provider_name, const SettingsMap& cfg, const LogFn& log)>;

// The counts of a finished batch; `outcome` is stopped when a stop ended it
// early (done otherwise), `unprocessed` the files after the one it ended in.
struct JobSummary {
    int ok = 0;
    int fail = 0;
    int skipped = 0;
    Outcome outcome = Outcome::done;
    int unprocessed = 0;
};

// The settings a file's provider is built from: `cfg` (as loaded) with the
// job's own choices of speaker labels and glossary in place of the stored
// ones.
SettingsMap job_settings(const JobInputs& job, SettingsMap cfg);

// The summary status: "完成：成功 {ok}，失败 {fail}", after a stop
// "已停止：成功 {ok}，失败 {fail}，未处理 {n}"; followed by "，跳过 {n}" when
// files were skipped.
std::string summary_text(const JobSummary& summary);

// Runs the whole batch and sets the summary status. Per-file failures are
// logged and counted; an error outside the per-file handling propagates.
// The factory gets the settings loaded afresh for each file; `stop` is the
// job's stop request. Worker thread.
JobSummary _run_cloud_pipeline(const JobInputs& job, JobSink& sink, const LiveChoices& choices,
                               std::stop_token stop, const ProviderFactory& factory);

} // namespace qiravox
