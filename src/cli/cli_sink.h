// The console front end's JobSink: status texts and log lines go to one
// output stream as whole lines, flushed at once. Safe on any thread.
#pragma once

#include "jobs/job_sink.h"

#include <mutex>
#include <ostream>

namespace qiravox {

class CliSink final : public JobSink {
  public:
    explicit CliSink(std::ostream& out) : m_out(out) {}

    void set_status(const std::string& text) override { print_line(text); }
    void log_print(const std::string& line) override { print_line(line); }
    // A console has no progress bar and no stop button.
    void set_progress(int, int) override {}
    void set_progress_value(int) override {}
    void set_stop_enabled(bool) override {}

  private:
    void print_line(const std::string& line);

    std::mutex m_mutex;
    std::ostream& m_out;
};

} // namespace qiravox
