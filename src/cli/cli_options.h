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
    std::optional<std::string> from_list; // a file, "-" for standard input
    std::optional<std::string> shard;     // "K/N"
    std::optional<std::string> shard_root;
    bool skip_existing = false;
    bool quiet = false;
    bool recursive = false;
    bool json = false;
    std::vector<std::string> media;
};

// A job ready to run.
struct CliJob {
    JobInputs job;
    std::string output_fmt;
    std::string out_dir; // empty: beside each media file
    bool use_txt_override = false;
    std::string txt_path;     // trimmed
    bool quiet = false;       // only failures and the summary
    bool json = false;        // JSON lines on standard output, the text on standard error
    std::string shard_note{}; // the log line that tells this worker's share, empty without one
    std::optional<std::string> shard{}; // "K/N" when the worker takes one share
    // Requests in flight per file for this run (--parallel); none: the
    // settings file's max_parallel_requests.
    std::optional<int> parallel_requests;
    // How the audio is sent for this run (--upload); none: the settings
    // file's upload_audio.
    std::optional<std::string> upload_audio;
};

// Accepts "--opt VALUE", "--opt=VALUE", the switches "-h"/"--help",
// "--strip-punct", "--no-strip-punct", "--speakers", "--skip-existing",
// "--quiet", "--recursive" and "--json", and "--" before media paths that
// begin with "-". Throws UsageError for an unknown option or a missing value.
CliArgs parse_cli_args(const std::vector<std::string>& args);

// Fills what was not given from `cfg` (last choices, with their defaults) and
// checks every value against its list; the service, format and language
// may be given by their ASCII names (cli_names.h). Reads the --hotwords
// file. The media are the command line's paths until resolve_media. Throws
// UsageError naming the allowed values, or with the start command's refusal
// texts.
CliJob resolve_cli_job(const CliArgs& args, const SettingsMap& cfg);

struct CliInputs;

// The job's media: those `inputs` name, of the share --shard K/N takes
// (resolve_shard). Throws UsageError when there are none at all, and as
// resolve_shard.
void resolve_media(const CliArgs& args, const CliInputs& inputs, CliJob& job);

// --shard K/N (with --shard-root, by default the common folder of `given`,
// the inputs as given): keeps the job's media of that share and names the
// share before the summary. Throws UsageError for a malformed share or a
// root that is not a folder, and for --shard-root alone.
void resolve_shard(const CliArgs& args, const std::vector<std::string>& given, CliJob& job);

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
