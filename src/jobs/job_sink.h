// What a running job may tell its front end. Every call is made on the
// worker thread and must return at once (the GUI queues, the CLI prints).
#pragma once

#include <cstddef>
#include <string>

namespace qiravox {

class JobSink {
  public:
    virtual ~JobSink() = default;
    virtual void set_status(const std::string& text) = 0;
    virtual void log_print(const std::string& line) = 0;
    // Progress bar: value and maximum (a maximum of 0 is shown as 1).
    virtual void set_progress(int value, int maximum) = 0;
    // Progress bar value only; the maximum stays as last set.
    virtual void set_progress_value(int value) = 0;
    virtual void set_stop_enabled(bool enabled) = 0;
    // The batch begins file `index` (from 0) of `count`, `media` as listed;
    // the reports until end_file concern it. A skipped file gets neither.
    // Front ends without a per-file display keep these no-ops.
    virtual void begin_file(std::size_t index, std::size_t count, const std::string& media) {
        (void)index, (void)count, (void)media;
    }
    virtual void end_file() {}
};

} // namespace qiravox
