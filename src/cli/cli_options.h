// The command line of qiravox-cli: parsing, the defaults taken from the
// settings file's last choices, the same refusals as the GUI's start command,
// and the help text. Pure apart from the file checks of --txt and --out-dir
// and the reading of the --hotwords file.
#pragma once

#include "common/app_error.h"
#include "jobs/pipeline.h"
#include "settings/settings_file.h"

#include <optional>
#include <string>
#include <vector>

namespace qiravox {

// A command line that cannot run; the front end exits with status 2.
class UsageError : public AppError {
  public:
    using AppError::AppError;
};

// The options as given, before defaults and checks.
struct CliArgs {
    bool help = false;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::string> custom_model;
    std::optional<std::string> language;
    std::optional<std::string> format;
    std::optional<std::string> out_dir;
    std::optional<std::string> txt;
    std::optional<std::string> max_chars;
    std::optional<bool> strip_punct; // --strip-punct / --no-strip-punct
    std::optional<std::string> config;
    std::optional<std::string> parallel;
    std::optional<std::string> hotwords; // the glossary file
    bool speakers = false;
    std::optional<std::string> upload;
    bool skip_existing = false;
    bool quiet = false;
    std::vector<std::string> media;
};

// A job ready to run.
struct CliJob {
    JobInputs job;
    std::string output_fmt;
    std::string out_dir; // empty: beside each media file
    bool use_txt_override = false;
    std::string txt_path; // trimmed
    bool quiet = false;   // only failures and the summary
    // Requests in flight per file for this run (--parallel); none: the
    // settings file's max_parallel_requests.
    std::optional<int> parallel_requests;
    // How the audio is sent for this run (--upload); none: the settings
    // file's upload_audio.
    std::optional<std::string> upload_audio;
};

// Accepts "--opt VALUE", "--opt=VALUE", the switches "-h"/"--help",
// "--strip-punct", "--no-strip-punct", "--speakers", "--skip-existing" and
// "--quiet", and
// "--" before media paths that
// begin with "-". Throws UsageError for an unknown option or a
// missing value.
CliArgs parse_cli_args(const std::vector<std::string>& args);

// Fills what was not given from `cfg` (last choices, with their defaults) and
// checks every value against its list; reads the --hotwords file. Throws
// UsageError naming the allowed values, or with the start command's refusal
// texts.
CliJob resolve_cli_job(const CliArgs& args, const SettingsMap& cfg);

// `factory` with max_parallel_requests replaced by the job's --parallel in
// the settings it is given (the settings file is not written); `factory`
// itself when the option was not given.
ProviderFactory with_parallel_requests(const CliJob& cli, ProviderFactory factory);

// `factory` with upload_audio replaced by the job's --upload in the settings
// it is given (the settings file is not written); `factory` itself when the
// option was not given.
ProviderFactory with_upload_audio(const CliJob& cli, ProviderFactory factory);

// Usage, options and their allowed values, in Chinese and English.
std::string cli_help_text();

} // namespace qiravox
