#include "cli_sink.h"

namespace qiravox {

void CliSink::print_line(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_out << line << '\n';
    m_out.flush();
}

} // namespace qiravox
