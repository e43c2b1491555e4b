/*
 * Takes one command line to an exit status. run_cli first settles what can be refused: arguments,
 * settings, inputs, credentials, ffmpeg. Then run_job starts a worker thread for run_job_here and
 * waits for it. There the pipeline posts its events to one sink, picked by quiet, JSON and
 * terminal mode, and its summary decides the status. The settings path must be set before the
 * settings are checked and loaded, because the job is resolved from that snapshot.
 */
#include "cli_app.h"

#include "audio/ffmpeg.h"
#include "cli_inputs.h"
#include "cli_options.h"
#include "cli_sink.h"
#include "interrupt.h"
#include "jobs/live_choices.h"
#include "jobs/output_paths.h"
#include "jobs/start_checks.h"
#include "jobs/start_messages.h"
#include "json_sink.h"
#include "terminal_sink.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

namespace qiravox {

namespace {

// The text log: with --json it goes to standard error, one line per event.
std::unique_ptr<JobSink> make_text_sink(const CliJob& cli, const Console& console,
                                        std::ostream& out) {
    // Tested first, so quiet wins on a terminal too; run_job_here then prints the summary line
    // itself.
    if (cli.quiet)
        return std::make_unique<QuietSink>(out);
    // `console` describes standard output, but with --json the text goes to `err`, so no progress
    // line is drawn there.
    if (console.terminal && !cli.json)
        return std::make_unique<TerminalSink>(out, console.width, std::chrono::seconds(1));
    return std::make_unique<CliSink>(out);
}

int run_job_here(const CliJob& cli, const ProviderFactory& factory, const std::stop_token& stop,
                 const Console& console, std::ostream& out, std::ostream& err) {
    LiveChoices choices;
    choices.set_out_dir(cli.out_dir);
    choices.set_output_fmt(cli.output_fmt);
    choices.set_use_txt_override(cli.use_txt_override);
    choices.set_txt_path(cli.txt_path);

    std::ostream& text_out = cli.json ? err : out;
    const std::unique_ptr<JobSink> text = make_text_sink(cli, console, text_out);
    std::unique_ptr<JsonSink> json;
    if (cli.json)
        json = std::make_unique<JsonSink>(out, *text, cli.job.media_paths);
    // The JSON sink is handed the text sink by reference, so `text` is declared first and
    // destroyed last. The pipeline sees a single sink either way.
    JobSink* const sink = json ? static_cast<JobSink*>(json.get()) : text.get();
    if (!cli.shard_note.empty())
        sink->post(LogEvent{cli.shard_note});
    try {
        const JobSummary summary = _run_cloud_pipeline(cli.job, *sink, choices, stop, factory);
        const std::string summary_line = cli.job.summary_prefix + summary_text(summary);
        if (cli.quiet)
            text_out << summary_line << '\n' << std::flush;
        if (json)
            json->post_summary(summary, summary_line, cli.shard);
        // A stopped run counts as unfinished even when no file failed: fail 0 with
        // Outcome::stopped gives 1.
        return summary.fail == 0 && summary.outcome != Outcome::stopped ? EXIT_ALL_DONE
                                                                        : EXIT_SOME_FAILED;
    } catch (const std::exception& e) {
        // This runs on the worker thread, where an escaping exception would end the process, so
        // the error becomes two events and a status.
        sink->post(StatusEvent{"错误"});
        sink->post(LogEvent{std::string("[ERROR] ") + e.what()});
        return EXIT_SOME_FAILED;
    }
}

// The job runs on a thread of its own with the interrupts blocked: they are
// taken by the listening thread, which turns them into the stop request.
int run_job(const CliJob& cli, const ProviderFactory& factory, const std::stop_token& stop,
            const Console& console, std::ostream& out, std::ostream& err) {
    int status = EXIT_SOME_FAILED;
    std::thread worker([&] {
        block_interrupts_in_this_thread();
        status = run_job_here(cli, factory, stop, console, out, err);
    });
    // The worker writes `status` by reference; joining first makes that write visible here and
    // keeps the captured references alive while it runs.
    worker.join();
    return status;
}

// --config: the settings come from that file for the whole run.
void use_settings_file(const CliArgs& args) {
    if (!args.config)
        return;
    const std::filesystem::path path = path_from_utf8(*args.config);
    std::error_code ec;
    // A file that exists but cannot be read is refused with its reason.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw UsageError("设置文件不存在（settings file not found）：" + *args.config);
    set_settings_path(path);
}

} // namespace

int run_cli(const std::vector<std::string>& args, const ProviderFactory& factory,
            std::stop_token stop, std::ostream& out, std::ostream& err, const Console& console,
            std::istream& in) {
    CliJob cli;
    SettingsSnapshot settings;
    try {
        const CliArgs parsed = parse_cli_args(args);
        // Answered before any settings are touched, so help still prints when the --config file is
        // missing.
        if (parsed.help) {
            out << cli_help_text() << std::flush;
            return EXIT_ALL_DONE;
        }
        use_settings_file(parsed);
        if (const std::optional<std::string> problem = settings_file_problem()) {
            err << "qiravox-cli: " << *problem << '\n' << std::flush;
            return EXIT_SOME_FAILED;
        }
        settings = load_cfg_snapshot();
        cli = resolve_cli_job(parsed, settings.cfg);
        // A path that does not exist throws UsageError in here, so it ends with EXIT_USAGE like a
        // bad option.
        resolve_media(parsed, gather_inputs(parsed, in), cli);
    } catch (const UsageError& e) {
        err << "qiravox-cli: " << e.what() << "\n用 --help 查看用法 / see --help\n" << std::flush;
        return EXIT_USAGE;
    }
    if (const auto refusal = credentials_refusal(cli.job.provider_name, settings)) {
        err << *refusal << CLI_SETTINGS_HINT << '\n' << std::flush;
        return EXIT_SOME_FAILED;
    }
    if (!ensure_ffmpeg()) {
        err << MISSING_FFMPEG_TEXT << '\n' << std::flush;
        return EXIT_SOME_FAILED;
    }
    cli.job.settings_hint = CLI_SETTINGS_HINT;
    // The wrapped factory is a temporary that run_job takes by reference. It lives until this
    // statement ends, and run_job joins its worker before returning, so the job never outlives it.
    return run_job(cli, with_upload_audio(cli, with_parallel_requests(cli, factory)), stop, console,
                   out, err);
}

} // namespace qiravox
