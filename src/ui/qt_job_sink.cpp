/*
 * Turns each report of the worker into a queue entry that calls the panel's view on the UI thread.
 * Entries capture the view pointer and copies of their values, not the sink, because the sink
 * lives in the worker's function and may be gone before they are drained. Log lines are also
 * written to the file straight away, on the calling thread.
 */
#include "ui/qt_job_sink.h"

namespace qiravox {

QtJobSink::QtJobSink(std::shared_ptr<JobShared> shared, JobView* view, SecretMask mask,
                     std::unique_ptr<JobLogFile> log_file)
    : m_shared(std::move(shared)), m_view(view), m_mask(std::move(mask)),
      m_log_file(std::move(log_file)) {}

void QtJobSink::set_status(const std::string& text) {
    m_shared->queue.post([view = m_view, text] { view->show_status(text); });
}

void QtJobSink::log_print(const std::string& line) {
    // Masked once, so the file and the panel get the same text. The file is written before the
    // text is moved into the queue entry.
    std::string shown = m_mask.apply(line);
    if (m_log_file)
        m_log_file->write_line(shown);
    m_shared->queue.post([view = m_view, shown = std::move(shown)] { view->show_log_line(shown); });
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

void QtJobSink::set_busy(bool busy) {
    m_shared->queue.post([view = m_view, busy] { view->show_busy(busy); });
}

// Only the index travels on; the count and the media path are not used here.
void QtJobSink::begin_file(std::size_t index, std::size_t, const std::string&) {
    m_shared->queue.post([view = m_view, index] { view->show_file_started(index); });
}

void QtJobSink::file_done(std::size_t index, const std::string& result_path) {
    m_shared->queue.post(
        [view = m_view, index, result_path] { view->show_file_done(index, result_path); });
}

void QtJobSink::file_failed(std::size_t index, const std::string& reason) {
    // The mask is applied while the entry is being built, so the queue holds only the masked
    // reason and the UI thread never touches the mask.
    m_shared->queue.post([view = m_view, index, reason = m_mask.apply(reason)] {
        view->show_file_failed(index, reason);
    });
}

void QtJobSink::file_partial(std::size_t index, const std::string& partial_path,
                             const std::string& reason) {
    m_shared->queue.post([view = m_view, index, partial_path, reason = m_mask.apply(reason)] {
        view->show_file_partial(index, partial_path, reason);
    });
}

void QtJobSink::file_stopped(std::size_t index) {
    m_shared->queue.post([view = m_view, index] { view->show_file_stopped(index); });
}

void QtJobSink::file_skipped(std::size_t index, const std::string& result_path) {
    m_shared->queue.post(
        [view = m_view, index, result_path] { view->show_file_skipped(index, result_path); });
}

} // namespace qiravox
