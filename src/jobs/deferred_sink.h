// A JobSink that keeps the events of a step until they may be shown. The
// next media file of a batch is prepared while the current one is
// recognised; its events are kept here and reach the front end, in their
// order, when the batch turns to that file. Any thread; events are passed
// on one at a time.
#pragma once

#include "jobs/job_sink.h"

#include <mutex>
#include <vector>

namespace qiravox {

class DeferredSink final : public JobSink {
  public:
    void post(const JobEvent& event) override;

    // Passes the events kept so far to `target`, in order, and every later
    // one at once. `target` must outlive this object.
    void attach(JobSink& target);

  private:
    std::mutex m_mutex;
    JobSink* m_target = nullptr;
    std::vector<JobEvent> m_kept;
};

} // namespace qiravox
