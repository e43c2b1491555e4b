// The job panel's job control: the row of 开始识别, 停止, the progress bar,
// the status line, the batch's progress and 打开输出目录; the UI queue and
// its drain; the start checks, the worker thread, and what the job's events
// change on the UI thread. The buttons follow the job: start is enabled
// while no job runs, stop while one runs and no stop has been asked for.
// The reporting operations ui, set_status and log_print are safe on any
// thread; everything else runs on the UI thread.
#pragma once

#include "jobs/job_event.h"
#include "jobs/pipeline.h"
#include "ui/batch_progress.h"
#include "ui/job_shared.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QProgressBar;
class QPushButton;
class QTimer;

namespace qiravox {

class Dialogs;
class ElidedLabel;
class InputList;
class LogView;
class OptionRows;

class JobControl : public QWidget {
    Q_OBJECT
  public:
    // The job takes its inputs from `inputs` and `options` and logs into
    // `log`; all three outlive this object. `shared` holds the UI queue this
    // object drains.
    JobControl(QWidget* parent, std::shared_ptr<JobShared> shared, std::shared_ptr<Dialogs> dialogs,
               ProviderFactory factory, InputList* inputs, OptionRows* options, LogView* log);

    // Reporting, safe on any thread.
    void ui(std::function<void()> call);
    void set_status(const std::string& text);
    void log_print(const std::string& line);

    // Commands of the buttons (UI thread).
    void start_asr();
    void stop_now();
    void open_output_dir();
    // 重试失败项: a job of the failed and partial entries only.
    void retry_failed();
    // The input list changed: the last job's status goes.
    void list_changed();
    bool running() const;

    const std::shared_ptr<JobShared>& shared() const { return m_shared; }
    std::string status() const;
    // The folder the job logs go to.
    static std::filesystem::path job_logs_dir();
    // A narrow window gives the progress bar less width.
    void set_narrow(bool narrow);

    // The controls in the order they are seen, for Tab.
    std::vector<QWidget*> tab_chain() const;

    QPushButton* btn_start() const { return m_btn_start; }
    QPushButton* btn_stop() const { return m_btn_stop; }
    QPushButton* btn_open_outdir() const { return m_btn_open_outdir; }
    QProgressBar* pb() const { return m_pb; }
    ElidedLabel* lbl_batch() const { return m_lbl_batch; }
    ElidedLabel* lbl_status() const { return m_lbl_status; }

  signals:
    // A job started (true) or ended (false).
    void running_changed(bool running);

  private:
    void start_job(const std::vector<std::string>& media_paths);
    bool check_out_dir();
    bool on_ui_thread() const;
    void _drain_ui_queue();
    void _log_print_ui(const std::string& line);
    void _run_asr_worker(JobInputs job);
    void _finish_asr_ui();
    void show(const JobEvent& event);
    void show_progress(const ProgressEvent& progress);
    void show_busy(bool busy);
    void note_result(const std::string& path);
    void update_batch_label();
    bool check_txt_override();
    bool check_credentials();
    void save_choices();
    JobInputs take_job_inputs(const std::vector<std::string>& media_paths) const;

    std::shared_ptr<Dialogs> m_dialogs;
    ProviderFactory m_factory;
    InputList* m_inputs;
    OptionRows* m_options;
    LogView* m_log;
    const std::shared_ptr<JobShared> m_shared;
    std::thread::id m_ui_main_thread;
    QTimer* m_drain_timer = nullptr;

    std::string m_last_result_dir;
    BatchProgress m_batch;
    QTimer* m_batch_tick = nullptr;
    bool m_busy = false;
    bool m_job_over = false; // a job has ended and the list is as it left it
    int m_pb_value = 0;      // the bar's value and maximum, kept while it is busy
    int m_pb_maximum = 100;

    QPushButton* m_btn_start = nullptr;
    QPushButton* m_btn_stop = nullptr;
    QPushButton* m_btn_open_outdir = nullptr;
    QProgressBar* m_pb = nullptr;
    ElidedLabel* m_lbl_status = nullptr;
    ElidedLabel* m_lbl_batch = nullptr;
};

} // namespace qiravox
