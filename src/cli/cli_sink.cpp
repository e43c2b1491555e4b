/*
 * Writes and flushes each line under one lock, so lines from different threads do not mix.
 */
#include "cli_sink.h"

namespace qiravox {

void CliSink::print_line(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_out << line << '\n';
    m_out.flush();
}

void QuietSink::log_print(const std::string& line) {
    if (line.starts_with("[FAIL] ") || line.starts_with("[ERROR] "))
        m_lines.log_print(line);
}

} // namespace qiravox
