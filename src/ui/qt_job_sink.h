// The job panel's JobSink for the worker thread: every event is queued on
// the panel's UI queue and handed to `show` when the UI thread drains it.
// Log lines and failure reasons pass the secret mask first; each log line,
// and "[INFO] 开始：{media}" for each file begun, also goes to the job's log
// file. Touches only the shared state,
// never a widget, so it stays safe after the window has gone (the queue is
// then never drained).
#pragma once

#include "jobs/job_log_file.h"
#include "jobs/job_sink.h"
#include "settings/secret_mask.h"
#include "ui/job_shared.h"

#include <functional>
#include <memory>

namespace qiravox {

class QtJobSink final : public JobSink {
  public:
    // Applies an event to the widgets; called on the UI thread only, by
    // entries of the queue, while the queue's owner lives.
    using ShowFn = std::function<void(const JobEvent& event)>;

    // `log_file` may be null.
    QtJobSink(std::shared_ptr<JobShared> shared, ShowFn show, SecretMask mask = {},
              std::shared_ptr<JobLogFile> log_file = nullptr);

    void post(const JobEvent& event) override;

  private:
    JobEvent masked(const JobEvent& event) const;

    std::shared_ptr<JobShared> m_shared;
    ShowFn m_show;
    const SecretMask m_mask;
    const std::shared_ptr<JobLogFile> m_log_file;
};

} // namespace qiravox
