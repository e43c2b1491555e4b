// The UI-thread bridge and the job commands of the panel: the UI queue and
// its drain, status and log, start, stop and the worker thread.
#include "audio/ffmpeg.h"
#include "common/text_util.h"
#include "jobs/cue_settings.h"
#include "jobs/start_checks.h"
#include "jobs/start_messages.h"
#include "providers/model_catalogue.h"
#include "settings/settings_file.h"
#include "ui/asr_tab.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/log_view.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/safe_thread.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>

namespace qiravox {

namespace {

// The view need not end in a null byte, so its length is passed along with its data.
QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The job's log file in `dir`, or null with the reason in `error`: the job
// then runs without one.
std::unique_ptr<JobLogFile> open_job_log(const std::filesystem::path& dir, std::string& error) {
    // Failing to open the log must not stop the job, so a std::exception ends here as text;
    // _run_asr_worker prints that reason in the panel's log once its sink exists.
    try {
        return std::make_unique<JobLogFile>(dir, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

} // namespace

// One counter serves the job worker and the helpers of run_off_ui_thread. run_until_closed reads
// it to choose between a normal return and ending the process at once.
std::atomic_int& running_workers() {
    static std::atomic_int count{0};
    return count;
}

bool ASRTab::on_ui_thread() const {
    return std::this_thread::get_id() == m_ui_main_thread;
}

void ASRTab::ui(std::function<void()> call) {
    try {
        // An exception from post is swallowed below: the update is lost, but the thread that asked
        // for it carries on.
        m_shared->queue.post(std::move(call));
    } catch (...) {
    }
}

void ASRTab::_drain_ui_queue() {
    m_shared->queue.drain();
    // Started again after the entries have run, so a long drain is still followed by a 50 ms pause
    // in which the event loop can handle input and painting.
    m_drain_timer->start(50);
}

void ASRTab::set_status(const std::string& text) {
    // A call on the UI thread shows at once, so it can overtake updates from other threads that
    // still wait in the queue.
    if (on_ui_thread())
        show_status(text);
    else
        ui([this, text] { show_status(text); });
}

void ASRTab::log_print(const std::string& line) {
    if (on_ui_thread())
        _log_print_ui(line);
    else
        ui([this, line] { _log_print_ui(line); });
}

void ASRTab::_log_print_ui(const std::string& line) {
    m_log->append_line(to_qstring(line));
}

std::string ASRTab::status() const {
    return to_utf8(m_lbl_status->text());
}

void ASRTab::show_status(const std::string& text) {
    m_lbl_status->setText(to_qstring(text));
}

void ASRTab::show_log_line(const std::string& line) {
    _log_print_ui(line);
}

// While a step is busy the bar runs without a measure; the values it is
// given meanwhile show when the step ends.
void ASRTab::show_progress(int value, int maximum) {
    // A QProgressBar whose minimum and maximum are both 0 turns into a busy indicator, so a
    // maximum of 0 or less becomes 1. For (0, 0) the bar stands at 0 of 1, while the file's entry
    // below keeps the total 0 as given.
    m_pb_maximum = maximum > 0 ? maximum : 1;
    m_pb_value = value;
    if (!m_busy) {
        m_pb->setMaximum(m_pb_maximum);
        m_pb->setValue(value);
    }
    if (m_current_file) {
        // The current file is an index into m_job_paths, the running job's own list, and the path
        // found there is the key of its status entry.
        EntryStatus& entry = m_entry_status[m_job_paths[*m_current_file]];
        entry.done = value;
        entry.total = maximum;
        show_entry(m_job_paths[*m_current_file]);
        m_batch.segments(value, maximum, std::chrono::steady_clock::now());
        update_batch_label();
    }
}

void ASRTab::show_progress_value(int value) {
    // Kept even while busy, as in show_progress, so the latest value is there when the busy step
    // ends.
    m_pb_value = value;
    if (!m_busy)
        m_pb->setValue(value);
}

void ASRTab::show_stop_enabled(bool enabled) {
    m_btn_stop->setEnabled(enabled);
}

bool ASRTab::check_txt_override() {
    if (m_cmb_provider->value() != QString::fromUtf8(PROVIDER_DOUBAO.data())) {
        m_dialogs->info(window(), "提示", text_of(TXT_OVERRIDE_DOUBAO_ONLY_TEXT));
        return false;
    }
    // Runs before the path check, so a format switched to SRT stays switched, in the box and in
    // the settings, even when the text file is then refused.
    if (!serves_transcript(to_utf8(m_cmb_fmt->value()))) {
        m_cmb_fmt->set_value(QString::fromUtf8(FMT_SRT.data()));
        update_cfg([](SettingsMap& cfg) { cfg["last_output_fmt"] = std::string(FMT_SRT); });
    }
    const std::string txt = trim(to_utf8(m_ent_txt_path->text()));
    std::error_code ec;
    // The error_code overload makes a path that can't be examined count as not a regular file
    // instead of throwing.
    if (txt.empty() || !std::filesystem::is_regular_file(path_from_utf8(txt), ec)) {
        m_dialogs->info(window(), "提示", text_of(TXT_OVERRIDE_INVALID_FILE_TEXT));
        return false;
    }
    return true;
}

// Only a provider that is checked needs the credential store, which may
// wait on its unlock prompt: it is asked off the UI thread.
bool ASRTab::check_credentials() {
    const std::string provider = to_utf8(m_cmb_provider->value());
    if (!checks_credentials(provider))
        return true;
    // wait_off_ui_thread runs a local event loop that holds back user input, so a second click on
    // start can't re-enter start_asr while the settings load.
    const SettingsSnapshot settings = wait_off_ui_thread([] { return load_cfg_snapshot(); });
    if (const auto refusal = credentials_refusal(provider, settings)) {
        m_dialogs->info(window(), "提示", text_of(*refusal));
        return false;
    }
    return true;
}

JobInputs ASRTab::take_job_inputs() const {
    JobInputs job;
    job.media_paths = m_media_paths;
    job.provider_name = to_utf8(m_cmb_provider->value());
    // When the custom entry is chosen, the typed name takes its place in the job. start_asr saves
    // the entry itself as last_model, not the typed name.
    job.model_name = model_choice();
    if (job.model_name == CUSTOM_MODEL_ENTRY)
        job.model_name = trim(to_utf8(m_ent_custom->text()));
    job.language = to_utf8(m_cmb_lang->value());
    job.cue_options = cue_choices();
    job.skip_existing = m_chk_skip_existing->isChecked();
    return job;
}

void ASRTab::start_asr() {
    // The checks come before any change to the stop source, the buttons or the work list, so a
    // refused start leaves the panel ready for another try.
    if (m_media_paths.empty()) {
        m_dialogs->info(window(), "提示", text_of(NO_MEDIA_TEXT));
        return;
    }
    if (m_chk_txt_override->isChecked() && !check_txt_override())
        return;
    if (!check_credentials())
        return;
    if (!ensure_ffmpeg()) {
        m_dialogs->error(window(), text_of(MISSING_FFMPEG_TITLE), text_of(MISSING_FFMPEG_TEXT));
        return;
    }

    // A stop request can't be taken back, so each job needs a new source; with the old one, a job
    // started after a stop would be stopped from its first moment. It must be in place before
    // _run_asr_worker takes its token.
    m_shared->stop = std::stop_source();
    m_pb->setValue(0);
    m_pb_value = 0;
    // Start stays disabled until _finish_asr_ui, which keeps a second job from being started with
    // the button while this one runs.
    m_btn_start->setEnabled(false);
    m_btn_stop->setEnabled(true);

    const std::string provider = to_utf8(m_cmb_provider->value());
    // Read after check_txt_override, which may have switched the format to SRT, so the settings
    // get the format now in force.
    const std::string fmt = to_utf8(m_cmb_fmt->value());
    const std::string language = to_utf8(m_cmb_lang->value());
    const std::string model = model_choice();
    const bool override_on = m_chk_txt_override->isChecked();
    const std::string txt = trim(to_utf8(m_ent_txt_path->text()));
    const CueOptions cues = cue_choices();
    const bool skip_existing = m_chk_skip_existing->isChecked();
    update_cfg([&](SettingsMap& cfg) {
        cfg["last_provider"] = provider;
        cfg["last_output_fmt"] = fmt;
        cfg["last_language"] = language;
        cfg["last_model"] = model;
        cfg["txt_override_enabled"] = override_on;
        cfg["txt_override_path"] = txt;
        store_cue_options(cfg, cues);
        cfg["skip_existing"] = skip_existing;
    });

    JobInputs job = take_job_inputs();
    // Takes the paths from the job before the next line moves it away.
    begin_work_list(job.media_paths);
    _run_asr_worker(std::move(job));
}

void ASRTab::stop_now() {
    // This only asks: the worker sees the request through its token and ends by itself. Start
    // therefore stays disabled until the worker's last queue entry runs _finish_asr_ui.
    m_shared->stop.request_stop();
    m_btn_stop->setEnabled(false);
    set_status("停止中…");
}

void ASRTab::_run_asr_worker(JobInputs job) {
    // The worker owns copies of everything it uses; `view` is reached only
    // through entries of the queue, which this panel alone drains.
    auto worker = [shared = m_shared, stop = m_shared->stop.get_token(), factory = m_factory,
                   view = static_cast<JobView*>(this), tab = this,
                   logs_dir = job_logs_dir()](const JobInputs& inputs) {
        // Asked here, off the UI thread: the credential store may wait on
        // its unlock prompt.
        SecretMask mask(load_cfg());
        std::string log_error;
        // The mask is loaded before the log file and the sink exist, so the first line printed
        // already passes through it.
        std::unique_ptr<JobLogFile> log_file = open_job_log(logs_dir, log_error);
        QtJobSink sink(shared, view, std::move(mask), std::move(log_file));
        if (!log_error.empty())
            sink.log_print("[INFO] 本次任务的日志无法写入日志文件：" + log_error);
        // Whatever the pipeline throws becomes an error status and a log line, so the steps after
        // the handlers, which free the buttons and lower the count, still run.
        try {
            _run_cloud_pipeline(inputs, sink, shared->choices, stop, factory);
        } catch (const std::exception& e) {
            sink.set_status("错误");
            sink.log_print(std::string("[ERROR] ") + e.what());
        } catch (...) {
            sink.set_status("错误");
            sink.log_print("[ERROR] 未知错误");
        }
        // Posted after the pipeline's own reports, and through the queue because it changes
        // widgets. The tab pointer is only carried here; it is used when the panel drains the
        // entry.
        shared->queue.post([tab] { tab->_finish_asr_ui(); });
        running_workers().fetch_sub(1);
    };
    // Raised on the UI thread before the worker starts. Counting inside the worker would leave a
    // moment in which closing the window could miss the job.
    running_workers().fetch_add(1);
    safe_thread(std::move(worker))(std::move(job));
}

void ASRTab::_finish_asr_ui() {
    m_btn_start->setEnabled(true);
    m_btn_stop->setEnabled(false);
    end_work_list();
}

} // namespace qiravox
