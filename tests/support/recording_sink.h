// Test fixture: a JobSink that records every event as one readable text, in
// order, so tests can assert on sequences ("status:…", "log:…",
// "progress:value/max", "value:N"). The per-file events and the busy marks
// go to a list of their own ("begin:I/N", "done:I:path", "failed:I:reason",
// "partial:I:path:reason", "stopped:I", "skipped:I:path", "end",
// "busy:on|off"). Safe on any thread.
#pragma once

#include "jobs/job_sink.h"

#include <mutex>
#include <string>
#include <vector>

namespace qiravox::test {

class RecordingSink final : public JobSink {
  public:
    void post(const JobEvent& event) override {
        using std::to_string;
        std::visit(
            overloaded{
                [&](const StatusEvent& e) { add("status:" + e.text); },
                [&](const LogEvent& e) { add("log:" + e.line); },
                [&](const ProgressEvent& e) {
                    add(e.maximum ? "progress:" + to_string(e.value) + "/" + to_string(*e.maximum)
                                  : "value:" + to_string(e.value));
                },
                [&](const BusyEvent& e) { add_file_event(e.busy ? "busy:on" : "busy:off"); },
                [&](const FileBegun& e) {
                    add_file_event("begin:" + to_string(e.index) + "/" + to_string(e.count));
                },
                [&](const FileEnded&) { add_file_event("end"); },
                [&](const FileDone& e) {
                    add_file_event("done:" + to_string(e.index) + ":" + e.result_path);
                },
                [&](const FileFailed& e) {
                    add_file_event("failed:" + to_string(e.index) + ":" + e.reason);
                },
                [&](const FilePartial& e) {
                    add_file_event("partial:" + to_string(e.index) + ":" + e.partial_path + ":" +
                                   e.reason);
                },
                [&](const FileStopped& e) { add_file_event("stopped:" + to_string(e.index)); },
                [&](const FileSkipped& e) {
                    add_file_event("skipped:" + to_string(e.index) + ":" + e.result_path);
                },
            },
            event);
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
