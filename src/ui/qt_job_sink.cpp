/*
 * Masks each event on the posting thread, logs it to the file if there is one, then queues it for
 * display.
 */
#include "ui/qt_job_sink.h"

namespace qiravox {

QtJobSink::QtJobSink(std::shared_ptr<JobShared> shared, ShowFn show, SecretMask mask,
                     std::shared_ptr<JobLogFile> log_file)
    : m_shared(std::move(shared)), m_show(std::move(show)), m_mask(std::move(mask)),
      m_log_file(std::move(log_file)) {}

JobEvent QtJobSink::masked(const JobEvent& event) const {
    // Works on a copy, because the caller's event is const; event types not listed here pass
    // through unchanged.
    JobEvent shown = event;
    if (auto* log = std::get_if<LogEvent>(&shown))
        log->line = m_mask.apply(log->line);
    else if (auto* failed = std::get_if<FileFailed>(&shown))
        failed->reason = m_mask.apply(failed->reason);
    else if (auto* partial = std::get_if<FilePartial>(&shown))
        partial->reason = m_mask.apply(partial->reason);
    return shown;
}

void QtJobSink::post(const JobEvent& event) {
    JobEvent shown = masked(event);
    if (m_log_file) {
        if (const auto* log = std::get_if<LogEvent>(&shown))
            m_log_file->write_line(log->line);
        else if (const auto* begun = std::get_if<FileBegun>(&shown))
            m_log_file->write_line(m_mask.apply("[INFO] 开始：" + begun->media));
    }
    // The entry holds its own callback and event, so it needs nothing from this sink when it runs.
    m_shared->queue.post([show = m_show, shown = std::move(shown)] { show(shown); });
}

} // namespace qiravox
