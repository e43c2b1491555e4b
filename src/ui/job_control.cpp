// The UI-thread bridge and the job commands of the panel: the UI queue and
// its drain, status and log, start, stop, the worker thread, and the job's
// events on the UI thread.
#include "ui/job_control.h"

#include "audio/ffmpeg.h"
#include "common/path_text.h"
#include "common/text_util.h"
#include "jobs/output_paths.h"
#include "jobs/start_checks.h"
#include "jobs/start_messages.h"
#include "jobs/transcript_source.h"
#include "providers/model_catalogue.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "subtitles/export_formats.h"
#include "ui/desktop_open.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/input_list.h"
#include "ui/log_view.h"
#include "ui/off_ui_thread.h"
#include "ui/option_rows.h"
#include "ui/path_text.h"
#include "ui/qt_job_sink.h"
#include "ui/read_only_combo.h"
#include "ui/safe_thread.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <filesystem>

namespace qiravox {

namespace {

constexpr int PROGRESS_BAR_WIDTH = 220;
constexpr int PROGRESS_BAR_NARROW_WIDTH = 100;

// The length is passed along because a string_view need not end in a zero byte.
QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The steady clock serves the batch's progress: it does not jump when the system time is set.
auto now() {
    return std::chrono::steady_clock::now();
}

// The job's log file in `dir`, or null with the reason in `error`: the job
// then runs without one.
std::shared_ptr<JobLogFile> open_job_log(const std::filesystem::path& dir, std::string& error) {
    try {
        return std::make_shared<JobLogFile>(dir, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

JobLogHeader log_header(const JobInputs& job, const JobShared& shared, const SettingsMap& cfg) {
    // The start is calendar time, hence the system clock here. Provider, model, language and file
    // count come from the job's inputs, format and output directory from the shared choices, and
    // the number of requests from the settings.
    return {.start = std::chrono::system_clock::now(),
            .version = QIRAVOX_VERSION,
            .provider = job.provider_name,
            .model = job.model_name,
            .language = job.language,
            .format = shared.choices.output_fmt(),
            .files = job.media_paths.size(),
            .out_dir = shared.choices.out_dir(),
            .requests_in_flight = max_parallel_requests(cfg)};
}

} // namespace

// Counts the workers started and not yet at the end of their work. It is raised on the UI thread
// and lowered on the worker's, which is why it is atomic.
std::atomic_int& running_workers() {
    static std::atomic_int count{0};
    return count;
}

// Must run on the UI thread: the id of the constructing thread is what on_ui_thread later compares
// with. The input list, options and log view are kept as plain pointers and have to outlive their
// use here.
JobControl::JobControl(QWidget* parent, std::shared_ptr<JobShared> shared,
                       std::shared_ptr<Dialogs> dialogs, ProviderFactory factory, InputList* inputs,
                       OptionRows* options, LogView* log)
    : QWidget(parent), m_dialogs(std::move(dialogs)), m_factory(std::move(factory)),
      m_inputs(inputs), m_options(options), m_log(log), m_shared(std::move(shared)),
      m_ui_main_thread(std::this_thread::get_id()) {
    m_drain_timer = new QTimer(this);
    // Single shot, and started again only after a drain. A slow drain, or a dialog opened from
    // within it, is thus not entered again by this timer. If a drain takes 30 ms, the next one
    // starts about 80 ms after the last one started.
    m_drain_timer->setSingleShot(true);
    connect(m_drain_timer, &QTimer::timeout, this, &JobControl::_drain_ui_queue);
    m_drain_timer->start(50);

    m_btn_start = new QPushButton("开始识别", this);
    m_btn_stop = new QPushButton("停止", this);
    m_btn_stop->setEnabled(false);
    m_btn_start->setToolTip("开始识别列表中的文件（Ctrl+Enter）");
    m_btn_stop->setToolTip("停止任务：正在识别的文件写出部分结果，其余文件不再处理（Esc）");
    m_pb = new QProgressBar(this);
    m_pb->setFixedWidth(PROGRESS_BAR_WIDTH);
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    m_pb->setTextVisible(false);
    m_lbl_status = new ElidedLabel("就绪", this);
    m_lbl_batch = new ElidedLabel(QString(), this);
    m_lbl_batch->hide();
    // Shown once a job has ended.
    m_btn_open_outdir = new QPushButton("打开输出目录", this);
    m_btn_open_outdir->hide();
    m_batch_tick = new QTimer(this);
    m_batch_tick->setInterval(1000);
    // The batch text depends on the time as well as on events, so it is renewed each second even
    // when no event comes.
    connect(m_batch_tick, &QTimer::timeout, this, [this] { update_batch_label(); });
    connect(m_btn_start, &QPushButton::clicked, this, [this] { start_asr(); });
    connect(m_btn_stop, &QPushButton::clicked, this, [this] { stop_now(); });
    connect(m_btn_open_outdir, &QPushButton::clicked, this, [this] { open_output_dir(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 8);
    row->setSpacing(6);
    row->addWidget(m_btn_start);
    row->addWidget(m_btn_stop);
    row->addSpacing(4);
    row->addWidget(m_pb);
    row->addSpacing(10);
    // The stretch gives the status line the spare width; the other widgets keep to their own size.
    row->addWidget(m_lbl_status, 1);
    row->addWidget(m_lbl_batch);
    row->addWidget(m_btn_open_outdir);
}

std::vector<QWidget*> JobControl::tab_chain() const {
    return {m_btn_start, m_btn_stop, m_btn_open_outdir};
}

// In a narrow window the bar gives up width, so that the status line keeps
// its words.
void JobControl::set_narrow(bool narrow) {
    m_pb->setFixedWidth(narrow ? PROGRESS_BAR_NARROW_WIDTH : PROGRESS_BAR_WIDTH);
}

std::filesystem::path JobControl::job_logs_dir() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return path_from_utf8(to_utf8(data)) / "Qiravox" / "logs";
}

bool JobControl::on_ui_thread() const {
    return std::this_thread::get_id() == m_ui_main_thread;
}

void JobControl::ui(std::function<void()> call) {
    // A post that throws loses the call, and nothing reaches the caller, which may be a worker
    // thread in the middle of its job.
    try {
        m_shared->queue.post(std::move(call));
    } catch (...) {
    }
}

void JobControl::_drain_ui_queue() {
    // The timer is started after the drain, which is what keeps the queue going: without the
    // restart, no later entry would ever run.
    m_shared->queue.drain();
    m_drain_timer->start(50);
}

void JobControl::set_status(const std::string& text) {
    // On the UI thread the text shows at once, ahead of calls still waiting in the queue. From
    // another thread it is copied into the queued call, because the reference may be dead by the
    // time the queue is drained.
    if (on_ui_thread())
        m_lbl_status->setText(to_qstring(text));
    else
        ui([this, text] { m_lbl_status->setText(to_qstring(text)); });
}

void JobControl::log_print(const std::string& line) {
    if (on_ui_thread())
        _log_print_ui(line);
    else
        ui([this, line] { _log_print_ui(line); });
}

void JobControl::_log_print_ui(const std::string& line) {
    m_log->append_line(to_qstring(line));
}

std::string JobControl::status() const {
    return to_utf8(m_lbl_status->text());
}

// The bar, the status line and the batch's progress follow here; the
// entries of the work list follow in the input list.
void JobControl::show(const JobEvent& event) {
    // Sets widgets directly, without the thread test of set_status, so it must be called on the UI
    // thread. The worker gets here through entries of the queue.
    std::visit(overloaded{
                   [this](const StatusEvent& e) { m_lbl_status->setText(to_qstring(e.text)); },
                   [this](const LogEvent& e) { _log_print_ui(e.line); },
                   [this](const ProgressEvent& e) { show_progress(e); },
                   [this](const BusyEvent& e) { show_busy(e.busy); },
                   [this](const FileBegun& e) { m_batch.file_started(e.index, now()); },
                   [this](const FileDone& e) { note_result(e.result_path); },
                   [this](const FilePartial& e) { note_result(e.partial_path); },
                   [](const auto&) {},
               },
               event);
    m_inputs->show(event);
    const bool file_over =
        std::holds_alternative<FileDone>(event) || std::holds_alternative<FileFailed>(event) ||
        std::holds_alternative<FilePartial>(event) || std::holds_alternative<FileStopped>(event);
    // The batch's count moves after the entry has its final state. A skipped file is not in this
    // test, so file_ended is not called for it.
    if (file_over)
        m_batch.file_ended(now());
    update_batch_label();
}

void JobControl::note_result(const std::string& path) {
    // Each result overwrites the one before, partial ones too, so open_output_dir opens the folder
    // of the latest.
    m_last_result_dir = dir_name(path);
}

// While a step is busy the bar runs without a measure; the values it is
// given meanwhile show when the step ends.
void JobControl::show_progress(const ProgressEvent& progress) {
    // Zero becomes 1 because a QProgressBar with the range 0 to 0 shows the busy animation. An
    // event without a maximum keeps the last one and changes only the value.
    if (progress.maximum)
        m_pb_maximum = *progress.maximum > 0 ? *progress.maximum : 1;
    m_pb_value = progress.value;
    // Setting a maximum during a busy step would end its animation, so the values are only stored
    // and show_busy(false) applies them. If 4 of 10 arrives meanwhile, the bar shows 4 of 10 when
    // the step ends.
    if (!m_busy) {
        if (progress.maximum)
            m_pb->setMaximum(m_pb_maximum);
        m_pb->setValue(progress.value);
    }
    if (progress.maximum)
        m_batch.segments(progress.value, *progress.maximum, now());
}

void JobControl::show_busy(bool busy) {
    m_busy = busy;
    if (busy) {
        // The range 0 to 0 is Qt's sign for a bar without a measure.
        m_pb->setRange(0, 0);
    } else {
        m_pb->setRange(0, m_pb_maximum);
        m_pb->setValue(m_pb_value);
    }
    // The batch is told the time of both ends of a busy step.
    m_batch.busy(busy, now());
}

void JobControl::update_batch_label() {
    const std::string text = m_batch.text(now());
    m_lbl_batch->setText(to_qstring(text));
    // An empty text hides the label, which gives its room in the row back to the status line.
    m_lbl_batch->setVisible(!text.empty());
}

// The option is greyed for a provider that cannot time a transcript, so only
// the format and the transcript choice are checked here.
bool JobControl::check_txt_override() {
    // A format that cannot serve a transcript is changed to SRT instead of refused. The change is
    // stored at once, so it stays even if a later check stops the start.
    if (!serves_transcript(to_utf8(m_options->cmb_fmt()->value()))) {
        m_options->cmb_fmt()->set_value(QString::fromUtf8(FMT_SRT.data()));
        update_cfg([](SettingsMap& cfg) { cfg["last_output_fmt"] = std::string(FMT_SRT); });
    }
    // Needs the number of listed files as well as the path, as the refusal depends on both.
    if (const auto refusal = transcript_choice_refusal(to_utf8(m_options->ent_txt_path()->text()),
                                                       m_inputs->media_paths().size())) {
        m_dialogs->info(window(), "提示", text_of(*refusal));
        return false;
    }
    return true;
}

// Only a provider that is checked needs the credential store, which may
// wait on its unlock prompt: it is asked off the UI thread.
bool JobControl::check_credentials() {
    const std::string provider = to_utf8(m_options->cmb_provider()->value());
    if (!checks_credentials(provider))
        return true;
    // The result is needed before the start can go on, so this call returns only with the loaded
    // settings.
    const SettingsSnapshot settings = wait_off_ui_thread([] { return load_cfg_snapshot(); });
    if (const auto refusal = credentials_refusal(provider, settings)) {
        m_dialogs->info(window(), "提示", text_of(*refusal + std::string(GUI_SETTINGS_HINT)));
        return false;
    }
    return true;
}

// Reads the widgets on the UI thread into plain values, so that the worker needs no widget. The
// caller passes the files, which are the whole list or only the entries to retry.
JobInputs JobControl::take_job_inputs(const std::vector<std::string>& media_paths) const {
    JobInputs job;
    job.media_paths = media_paths;
    job.provider_name = to_utf8(m_options->cmb_provider()->value());
    job.model_name = m_options->model_name();
    job.language = to_utf8(m_options->cmb_lang()->value());
    job.cue_options = m_options->cue_choices();
    job.skip_existing = m_options->chk_skip_existing()->isChecked();
    job.speaker_labels = m_options->speaker_labels();
    job.settings_hint = GUI_SETTINGS_HINT;
    return job;
}

void JobControl::save_choices() {
    // All widgets are read before update_cfg is called; the function it is given only writes
    // prepared values, and one call stores them together.
    const std::string provider = to_utf8(m_options->cmb_provider()->value());
    const std::string fmt = to_utf8(m_options->cmb_fmt()->value());
    const std::string language = to_utf8(m_options->cmb_lang()->value());
    const std::string model = m_options->model_choice();
    const bool override_on = m_options->chk_txt_override()->isChecked();
    const std::string txt = trim(to_utf8(m_options->ent_txt_path()->text()));
    const CueOptions cues = m_options->cue_choices();
    const bool skip_existing = m_options->chk_skip_existing()->isChecked();
    // The tick as shown: a provider without speakers greys it, not clears it.
    const bool speakers = m_options->chk_speakers()->isChecked();
    update_cfg([&](SettingsMap& cfg) {
        cfg["last_provider"] = provider;
        cfg["last_output_fmt"] = fmt;
        cfg["last_language"] = language;
        cfg["last_model"] = model;
        cfg["txt_override_enabled"] = override_on;
        cfg["txt_override_path"] = txt;
        store_cue_options(cfg, cues);
        cfg["skip_existing"] = skip_existing;
        cfg["speaker_labels"] = speakers;
    });
}

void JobControl::start_asr() {
    start_job(m_inputs->media_paths());
}

void JobControl::retry_failed() {
    // The start button, greyed during a job, does not hold this call back, so the running state is
    // asked here.
    if (running())
        return;
    start_job(m_inputs->retry_paths());
}

bool JobControl::running() const {
    // The start button doubles as the running flag: start_job disables it and _finish_asr_ui
    // enables it again. Disabling it for another reason would make the panel believe a job runs.
    // After a stop it stays disabled until the worker has ended.
    return !m_btn_start->isEnabled();
}

// A chosen output folder that is missing is created when the user says so.
bool JobControl::check_out_dir() {
    const std::string dir = trim(m_inputs->out_dir());
    std::error_code ec;
    // An empty entry means that results go beside their sources, so there is nothing to check. An
    // error in the test counts as a missing directory and leads to the question.
    if (dir.empty() || std::filesystem::is_directory(path_from_utf8(dir), ec))
        return true;
    if (!m_dialogs->ask(window(), "输出目录", "输出目录不存在：" + to_qstring(dir) + "。是否创建？",
                        "创建", "取消"))
        return false;
    std::filesystem::create_directories(path_from_utf8(dir), ec);
    if (ec) {
        // The system's message is in the local 8-bit encoding, unlike the UTF-8 used for paths
        // elsewhere.
        m_dialogs->error(window(), "创建失败",
                         "无法创建输出目录：" + to_qstring(dir) + "\n" +
                             QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

// First the checks, then the state, then the worker. A failed check returns before any job state
// has changed, so the panel stays ready for another try. The output directory is checked last, so
// that a start refused for another reason does not create a folder.
void JobControl::start_job(const std::vector<std::string>& media_paths) {
    if (media_paths.empty()) {
        m_dialogs->info(window(), "提示", text_of(NO_MEDIA_TEXT));
        return;
    }
    // The custom entry is only a placeholder in the model list; without an ID typed in there is no
    // model to ask for, and the focus goes to the field that lacks it.
    if (m_options->model_choice() == CUSTOM_MODEL_ENTRY && m_options->model_name().empty()) {
        m_dialogs->info(window(), "提示", "请填写自定义模型ID。");
        m_options->ent_custom()->setFocus();
        return;
    }
    if (m_options->txt_override_on() && !check_txt_override())
        return;
    if (!check_credentials())
        return;
    if (!ensure_ffmpeg()) {
        m_dialogs->error(window(), text_of(MISSING_FFMPEG_TITLE), text_of(MISSING_FFMPEG_TEXT));
        return;
    }
    if (!check_out_dir())
        return;

    // A stop request cannot be taken back, so each job needs a new source; with the old one, a job
    // after a stopped one would end at once. This must come before the worker takes its token.
    m_shared->stop = std::stop_source();
    m_pb->setValue(0);
    m_pb_value = 0;
    // From here on running() is true. begin_job below rebuilds the list and sends its change
    // signal, and list_changed in this class then returns without touching the status.
    m_btn_start->setEnabled(false);
    m_btn_stop->setEnabled(true);
    save_choices();

    JobInputs job = take_job_inputs(media_paths);
    m_last_result_dir.clear();
    m_busy = false;
    // Until the job has ended, its room goes to the status and the progress.
    m_btn_open_outdir->hide();
    m_job_over = false;
    // The same paths go to the list and to the worker, so an index in an event means the same file
    // on both sides. If they differed, states would land on the wrong entries.
    m_inputs->begin_job(job.media_paths);
    m_inputs->set_running(true);
    emit running_changed(true);
    m_batch.start(job.media_paths.size());
    m_batch_tick->start();
    update_batch_label();
    // Comes last because it moves `job` away, and because the worker's events need the list and
    // the batch set up.
    _run_asr_worker(std::move(job));
}

void JobControl::stop_now() {
    // Only asks: the worker sees the request through its token and ends in its own time. The panel
    // counts as running until _finish_asr_ui, so no second job can start in between.
    m_shared->stop.request_stop();
    m_btn_stop->setEnabled(false);
    m_btn_start->setToolTip("开始识别列表中的文件（Ctrl+Enter）");
    m_btn_stop->setToolTip("停止任务：正在识别的文件写出部分结果，其余文件不再处理（Esc）");
    set_status("停止中…");
}

void JobControl::_run_asr_worker(JobInputs job) {
    // The worker owns copies of everything it uses; `control` is reached
    // only through entries of the queue, which this object alone drains.
    auto worker = [shared = m_shared, stop = m_shared->stop.get_token(), factory = m_factory,
                   control = this, logs_dir = job_logs_dir()](const JobInputs& inputs) {
        // Asked here, off the UI thread: the credential store may wait on
        // its unlock prompt.
        const SettingsMap cfg = load_cfg();
        // Built from the settings before a line is written, as the header already goes through it;
        // the sink is given it as well.
        const SecretMask mask(cfg);
        std::string log_error;
        const std::shared_ptr<JobLogFile> log_file = open_job_log(logs_dir, log_error);
        if (log_file) {
            for (const std::string& line : job_log_header(log_header(inputs, *shared, cfg)))
                log_file->write_line(mask.apply(line));
        }
        QtJobSink sink(
            shared, [control](const JobEvent& event) { control->show(event); }, mask, log_file);
        // The reason is held back until the sink exists, as it is the way to the panel's log. The
        // job goes on without a log file.
        if (!log_error.empty())
            sink.post(LogEvent{"[INFO] 本次任务的日志无法写入日志文件：" + log_error});
        // Whatever the pipeline throws ends in the log, so that the two steps after the catch
        // blocks still run. Without them the start button would stay disabled and the worker count
        // would never fall.
        try {
            const JobSummary summary =
                _run_cloud_pipeline(inputs, sink, shared->choices, stop, factory);
            if (log_file)
                log_file->write_line("[INFO] 结果：" + summary_text(summary));
        } catch (const std::exception& e) {
            sink.post(StatusEvent{"错误"});
            sink.post(LogEvent{std::string("[ERROR] ") + e.what()});
        } catch (...) {
            sink.post(StatusEvent{"错误"});
            sink.post(LogEvent{"[ERROR] 未知错误"});
        }
        // Posted after the pipeline is over, failed or not, and run on the UI thread like the
        // events, since it changes widgets.
        shared->queue.post([control] { control->_finish_asr_ui(); });
        // Lowered after the last post, so a count of zero means that no worker has anything more
        // to put in the queue.
        running_workers().fetch_sub(1);
    };
    // Raised before the thread starts. Raised inside it, the count could read 0 while a job was
    // already on its way.
    running_workers().fetch_add(1);
    safe_thread(std::move(worker))(std::move(job));
}

// The order matters. end_job rebuilds the list and sends its change signal while the start button
// is still disabled, so list_changed takes the job as running and leaves the final status alone.
// Only then is the button enabled, and m_job_over is set near the end, so that the next change of
// the list resets the line to 就绪.
void JobControl::_finish_asr_ui() {
    m_inputs->set_running(false);
    m_inputs->end_job();
    m_btn_start->setEnabled(true);
    m_btn_stop->setEnabled(false);
    m_btn_start->setToolTip("开始识别列表中的文件（Ctrl+Enter）");
    m_btn_stop->setToolTip("停止任务：正在识别的文件写出部分结果，其余文件不再处理（Esc）");
    // A job that ended within a busy step would otherwise leave the bar in motion; this also puts
    // back the last stored value.
    show_busy(false);
    m_batch.finish();
    m_batch_tick->stop();
    update_batch_label();
    m_btn_open_outdir->show();
    m_job_over = true;
    emit running_changed(false);
}

// Once the list changes after a job, its summary no longer describes the list.
void JobControl::list_changed() {
    // Does its work once per job: the flag is cleared here, and later changes find nothing to
    // reset. During a job the status line belongs to the job.
    if (running() || !m_job_over)
        return;
    m_job_over = false;
    m_lbl_status->setText("就绪");
    m_btn_open_outdir->hide();
}

// The folder of the job's latest result, else where results would go.
void JobControl::open_output_dir() {
    std::string dir = m_last_result_dir;
    const std::vector<std::string>& media = m_inputs->media_paths();
    // Without a result yet, the folder is worked out from the first listed file and the output
    // entry. With an empty list, an empty source path is passed.
    if (dir.empty())
        dir = output_dir_for(media.empty() ? std::string() : media.front(), m_inputs->out_dir());
    std::error_code ec;
    // An empty result means the current directory; a relative one is made absolute against it, so
    // the desktop gets a full path.
    const std::filesystem::path where = dir.empty()
                                            ? std::filesystem::current_path(ec)
                                            : std::filesystem::absolute(path_from_utf8(dir), ec);
    open_with_desktop(window(), *m_dialogs, utf8_of(where));
}

} // namespace qiravox
