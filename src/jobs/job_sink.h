// Where a running job posts its events (jobs/job_event.h). Called from the
// job's worker threads one post at a time; must return at once.
#pragma once

#include "jobs/job_event.h"

namespace qiravox {

class JobSink {
  public:
    virtual ~JobSink() = default;
    virtual void post(const JobEvent& event) = 0;
};

} // namespace qiravox
