// The console front end's JobSinks for output that is not a terminal: every
// status text and log line as a whole line (CliSink), or with --quiet only
// the failures (QuietSink); flushed at once. A console has no progress bar:
// the other events print nothing. Safe on any thread.
#pragma once

#include "jobs/job_sink.h"

#include <mutex>
#include <ostream>

namespace qiravox {

class CliSink final : public JobSink {
  public:
    explicit CliSink(std::ostream& out) : m_out(out) {}

    void post(const JobEvent& event) override;

  private:
    void print_line(const std::string& line);

    std::mutex m_mutex;
    std::ostream& m_out;
};

// Prints the "[FAIL] " and "[ERROR] " lines only; the front end prints the
// summary itself when the job is over.
class QuietSink final : public JobSink {
  public:
    explicit QuietSink(std::ostream& out) : m_lines(out) {}

    void post(const JobEvent& event) override;

  private:
    CliSink m_lines;
};

} // namespace qiravox
