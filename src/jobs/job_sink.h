// What a running job may tell its front end. Every call is made on the
// worker thread and must return at once (the GUI queues, the CLI prints).
#pragma once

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
};

} // namespace qiravox
