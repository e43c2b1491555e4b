// What a running job may tell its front end. Calls come from the job's
// worker thread, or from the workers that recognise a file's segments side
// by side, one call at a time; each must return at once (the GUI queues,
// the CLI prints).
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

    // A step whose length nobody can tell runs (extraction, a whole-recording
    // request): true when it begins, false when it ends.
    virtual void set_busy(bool busy) { (void)busy; }

    // How each file ended, for front ends that show every file; `index` is
    // its place in the job's list. A file the batch begins gets exactly one
    // of the first four before its end_file; files after a stop get nothing.
    // The complete result was written to `result_path`.
    virtual void file_done(std::size_t index, const std::string& result_path) {
        (void)index, (void)result_path;
    }
    // The file failed; `reason` is the error's text (it may span lines).
    virtual void file_failed(std::size_t index, const std::string& reason) {
        (void)index, (void)reason;
    }
    // An incomplete result was written to `partial_path`; `reason` says why
    // (segments without an answer, a stop).
    virtual void file_partial(std::size_t index, const std::string& partial_path,
                              const std::string& reason) {
        (void)index, (void)partial_path, (void)reason;
    }
    // A stop ended the batch in this file.
    virtual void file_stopped(std::size_t index) { (void)index; }
    // The file was not begun: its finished result `result_path` exists.
    virtual void file_skipped(std::size_t index, const std::string& result_path) {
        (void)index, (void)result_path;
    }
};

} // namespace qiravox
