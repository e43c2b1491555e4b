// The job panel's JobSink for the worker thread: every report is queued on
// the panel's UI queue and applied when the UI thread drains it. Touches
// only the shared state, never a widget, so it stays safe after the window
// has gone (the queue is then never drained).
#pragma once

#include "jobs/job_sink.h"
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
};

class QtJobSink final : public JobSink {
  public:
    // `view` is used only by queued entries, i.e. on the UI thread while the
    // queue's owner lives.
    QtJobSink(std::shared_ptr<JobShared> shared, JobView* view);

    void set_status(const std::string& text) override;
    void log_print(const std::string& line) override;
    void set_progress(int value, int maximum) override;
    void set_progress_value(int value) override;
    void set_stop_enabled(bool enabled) override;

  private:
    std::shared_ptr<JobShared> m_shared;
    JobView* m_view;
};

} // namespace qiravox
