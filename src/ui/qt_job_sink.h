// The job panel's JobSink for the worker thread: every report is queued on
// the panel's UI queue and applied when the UI thread drains it. Log lines
// and failure reasons pass the secret mask first, and each line also goes
// to the job's log file. Touches only the shared state, never a widget, so
// it stays safe after the window has gone (the queue is then never
// drained).
#pragma once

#include "jobs/job_log_file.h"
#include "jobs/job_sink.h"
#include "settings/secret_mask.h"
#include "ui/job_shared.h"

#include <memory>

namespace qiravox {

class ASRTab;

// The widget changes a sink report ends in; run on the UI thread only.
class JobView {
  public:
    virtual ~JobView() = default;
    virtual void show_status(const std::string& text) = 0;
    virtual void show_log_line(const std::string& line) = 0;
    virtual void show_progress(int value, int maximum) = 0;
    virtual void show_progress_value(int value) = 0;
    virtual void show_stop_enabled(bool enabled) = 0;
    virtual void show_busy(bool busy) = 0;
    virtual void show_file_started(std::size_t index) = 0;
    virtual void show_file_done(std::size_t index, const std::string& result_path) = 0;
    virtual void show_file_failed(std::size_t index, const std::string& reason) = 0;
    virtual void show_file_partial(std::size_t index, const std::string& partial_path,
                                   const std::string& reason) = 0;
    virtual void show_file_stopped(std::size_t index) = 0;
    virtual void show_file_skipped(std::size_t index, const std::string& result_path) = 0;
};

class QtJobSink final : public JobSink {
  public:
    // `view` is used only by queued entries, i.e. on the UI thread while the
    // queue's owner lives. `log_file` may be null.
    QtJobSink(std::shared_ptr<JobShared> shared, JobView* view, SecretMask mask = {},
              std::unique_ptr<JobLogFile> log_file = nullptr);

    void set_status(const std::string& text) override;
    void log_print(const std::string& line) override;
    void set_progress(int value, int maximum) override;
    void set_progress_value(int value) override;
    void set_stop_enabled(bool enabled) override;
    void set_busy(bool busy) override;
    void begin_file(std::size_t index, std::size_t count, const std::string& media) override;
    void file_done(std::size_t index, const std::string& result_path) override;
    void file_failed(std::size_t index, const std::string& reason) override;
    void file_partial(std::size_t index, const std::string& partial_path,
                      const std::string& reason) override;
    void file_stopped(std::size_t index) override;
    void file_skipped(std::size_t index, const std::string& result_path) override;

  private:
    std::shared_ptr<JobShared> m_shared;
    JobView* m_view;
    const SecretMask m_mask;
    const std::unique_ptr<JobLogFile> m_log_file;
};

} // namespace qiravox
