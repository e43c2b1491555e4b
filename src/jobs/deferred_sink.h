// A JobSink that keeps what a step tells until its reports may be shown.
// The next media file of a batch is prepared while the current one is
// recognised; its status texts, log lines and progress are kept here and
// reach the front end, in their order, when the batch turns to that file.
// Any thread; calls are passed on one at a time.
#pragma once

#include "jobs/job_sink.h"

#include <functional>
#include <mutex>
#include <vector>

namespace qiravox {

class DeferredSink final : public JobSink {
  public:
    void set_status(const std::string& text) override;
    void log_print(const std::string& line) override;
    void set_progress(int value, int maximum) override;
    void set_progress_value(int value) override;
    void set_stop_enabled(bool enabled) override;
    void set_busy(bool busy) override;

    // Passes the calls kept so far to `target`, in order, and every later
    // call at once. `target` must outlive this object.
    void attach(JobSink& target);

  private:
    void pass(std::function<void(JobSink&)> call);

    std::mutex m_mutex;
    JobSink* m_target = nullptr;
    std::vector<std::function<void(JobSink&)>> m_kept;
};

} // namespace qiravox
