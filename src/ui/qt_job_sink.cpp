#include "ui/qt_job_sink.h"

namespace qiravox {

QtJobSink::QtJobSink(std::shared_ptr<JobShared> shared, JobView* view)
    : m_shared(std::move(shared)), m_view(view) {}

void QtJobSink::set_status(const std::string& text) {
    m_shared->queue.post([view = m_view, text] { view->show_status(text); });
}

void QtJobSink::log_print(const std::string& line) {
    m_shared->queue.post([view = m_view, line] { view->show_log_line(line); });
}

void QtJobSink::set_progress(int value, int maximum) {
    m_shared->queue.post([view = m_view, value, maximum] { view->show_progress(value, maximum); });
}

void QtJobSink::set_progress_value(int value) {
    m_shared->queue.post([view = m_view, value] { view->show_progress_value(value); });
}

void QtJobSink::set_stop_enabled(bool enabled) {
    m_shared->queue.post([view = m_view, enabled] { view->show_stop_enabled(enabled); });
}

} // namespace qiravox
