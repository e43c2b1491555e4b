// The console front end's JobSink on a terminal: log lines scroll above one
// progress line for the file at work, which rewrites itself in place ("\r"
// and erase to the end of the line): the file's place in the batch, its
// name, the status, the segments answered of all, the time since the file
// began and an estimate of the time left. A status outside a file (the
// summary) is an ordinary line. Safe on any thread.
#pragma once

#include "jobs/job_sink.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace qiravox {

class TerminalSink final : public JobSink {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `width`: the terminal's columns; the line never fills the last one, so
    // it cannot wrap. `tick`: how often the line is drawn again between
    // reports so that its times move (zero: only on reports).
    TerminalSink(std::ostream& out, int width, std::chrono::milliseconds tick,
                 Clock clock = std::chrono::steady_clock::now);
    ~TerminalSink() override;
    TerminalSink(const TerminalSink&) = delete;
    TerminalSink& operator=(const TerminalSink&) = delete;

    void post(const JobEvent& event) override;

  private:
    void show_status(const std::string& text);
    void show_log_line(const std::string& line);
    void show_progress(const ProgressEvent& progress);
    void begin_file(const FileBegun& file);
    void end_file();

    struct FileState {
        std::size_t index = 0;
        std::size_t count = 0;
        std::string name;
        std::string status;
        int done = 0;
        int total = 0; // 0: no segment count yet
        std::chrono::steady_clock::time_point began;
        std::chrono::steady_clock::time_point counting_since; // when the count began
    };

    std::string progress_line(const FileState& file) const;
    void draw_locked();
    void erase_locked();
    void tick_until_stopped(std::stop_token stop, std::chrono::milliseconds tick);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::ostream& m_out;
    int m_width;
    Clock m_clock;
    std::optional<FileState> m_file;
    bool m_line_shown = false;
    std::jthread m_ticker;
};

} // namespace qiravox
