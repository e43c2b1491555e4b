// Test fixture: a JobSink that records every call as one readable event, in
// order, so tests can assert on sequences ("status:…", "log:…",
// "progress:value/max", "value:N", "stop:on|off"). The per-file reports and
// the busy marks go to a list of their own ("begin:I/N", "done:I:path",
// "failed:I:reason", "partial:I:path:reason", "stopped:I", "skipped:I:path",
// "end", "busy:on|off"). Safe on any thread.
#pragma once

#include "jobs/job_sink.h"

#include <mutex>
#include <string>
#include <vector>

namespace qiravox::test {

class RecordingSink final : public JobSink {
  public:
    void set_status(const std::string& text) override { add("status:" + text); }
    void log_print(const std::string& line) override { add("log:" + line); }
    void set_progress(int value, int maximum) override {
        add("progress:" + std::to_string(value) + "/" + std::to_string(maximum));
    }
    void set_progress_value(int value) override { add("value:" + std::to_string(value)); }
    void set_stop_enabled(bool enabled) override {
        add(std::string("stop:") + (enabled ? "on" : "off"));
    }
    void set_busy(bool busy) override { add_file_event(busy ? "busy:on" : "busy:off"); }
    void begin_file(std::size_t i, std::size_t count, const std::string&) override {
        add_file_event("begin:" + std::to_string(i) + "/" + std::to_string(count));
    }
    void end_file() override { add_file_event("end"); }
    void file_done(std::size_t i, const std::string& path) override {
        add_file_event("done:" + std::to_string(i) + ":" + path);
    }
    void file_failed(std::size_t i, const std::string& reason) override {
        add_file_event("failed:" + std::to_string(i) + ":" + reason);
    }
    void file_partial(std::size_t i, const std::string& path, const std::string& reason) override {
        add_file_event("partial:" + std::to_string(i) + ":" + path + ":" + reason);
    }
    void file_stopped(std::size_t i) override { add_file_event("stopped:" + std::to_string(i)); }
    void file_skipped(std::size_t i, const std::string& path) override {
        add_file_event("skipped:" + std::to_string(i) + ":" + path);
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The texts of the events of one kind ("status", "log", ...), in order.
    std::vector<std::string> of_kind(const std::string& kind) const {
        std::vector<std::string> out;
        const std::string prefix = kind + ":";
        for (const std::string& e : events())
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }
    std::vector<std::string> file_events() const {
        std::lock_guard lock(m_mutex);
        return m_file_events;
    }
    std::vector<std::string> statuses() const { return of_kind("status"); }
    std::vector<std::string> logs() const { return of_kind("log"); }

  private:
    void add(std::string e) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
    }

    void add_file_event(std::string e) {
        std::lock_guard lock(m_mutex);
        m_file_events.push_back(std::move(e));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::string> m_file_events;
};

} // namespace qiravox::test
