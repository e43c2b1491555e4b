/*
 * Writes status texts and log lines to a stream, one flushed line at a time under a mutex; the
 * quiet sink forwards only log lines with a failure prefix to an inner sink.
 */
#include "cli_sink.h"

namespace qiravox {

void CliSink::post(const JobEvent& event) {
    std::visit(overloaded{
                   [this](const StatusEvent& e) { print_line(e.text); },
                   [this](const LogEvent& e) { print_line(e.line); },
                   [](const auto&) {},
               },
               event);
}

void CliSink::print_line(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_out << line << '\n';
    m_out.flush();
}

void QuietSink::post(const JobEvent& event) {
    const auto* log = std::get_if<LogEvent>(&event);
    if (log && (log->line.starts_with("[FAIL] ") || log->line.starts_with("[ERROR] ")))
        m_lines.post(event);
}

} // namespace qiravox
