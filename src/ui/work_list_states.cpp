// The input list as the work list of a job: each entry's state from the
// job's per-file reports, the overall progress beside the status, removing
// entries, and opening results, the output directory and the log folder.
#include "jobs/output_paths.h"
#include "ui/asr_tab.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/path_text.h"
#include "ui/work_list.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace qiravox {

namespace {

// A monotonic clock, so setting the system time during a job can't make the batch's times jump.
auto now() {
    return std::chrono::steady_clock::now();
}

} // namespace

// GenericDataLocation carries no application part, so the program's own folder is added here. The
// path is only put together; open_log_dir creates it.
std::filesystem::path ASRTab::job_logs_dir() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return path_from_utf8(to_utf8(data)) / "Qiravox" / "logs";
}

// Returns a copy, which stays valid when the map changes. Absent for a path outside the job, or
// one whose unfinished entry end_work_list erased.
std::optional<EntryStatus> ASRTab::entry_status(const std::string& path) const {
    const auto it = m_entry_status.find(path);
    if (it == m_entry_status.end())
        return std::nullopt;
    return it->second;
}

// Redraws the lines of `path` (a path may be listed more than once).
void ASRTab::show_entry(const std::string& path) {
    // The status is looked up once for all rows, as the map is keyed by path: two rows with the
    // same path can't show different states.
    const auto it = m_entry_status.find(path);
    const QString text = to_qstring(path);
    for (int row = 0; row < m_drop_zone->count(); ++row) {
        QListWidgetItem* item = m_drop_zone->item(row);
        // Rows are found by their text, which has to be the exact string used as the key.
        if (item->text() != text)
            continue;
        // Without an entry the line goes back to plain, so nothing from an earlier job stays on
        // it.
        if (it == m_entry_status.end()) {
            item->setData(WorkList::STATE_ROLE, QVariant());
            item->setData(WorkList::RESULT_ROLE, QVariant());
            item->setToolTip(QString());
            continue;
        }
        const EntryStatus& status = it->second;
        item->setData(WorkList::STATE_ROLE, to_qstring(entry_state_text(status)));
        const bool has_result = !status.result.empty();
        // An invalid variant, not an empty string, marks the absence of a result.
        item->setData(WorkList::RESULT_ROLE, has_result ? to_qstring(status.result) : QVariant());
        const bool has_reason =
            status.state == EntryState::failed || status.state == EntryState::partial;
        item->setToolTip(has_reason ? to_qstring(first_line(status.reason)) : QString());
    }
}

// Keeps its own copy of the paths, because the index in a later report counts into this list and
// not into m_media_paths. A path listed twice shares one status entry, though the batch is started
// with both.
void ASRTab::begin_work_list(const std::vector<std::string>& job_paths) {
    m_job_paths = job_paths;
    m_entry_status.clear();
    for (const std::string& path : m_job_paths)
        m_entry_status[path] = EntryStatus{};
    m_current_file.reset();
    m_last_result_dir.clear();
    m_busy = false;
    // Until the job has ended, its room goes to the status and the progress.
    m_btn_open_outdir->hide();
    _refresh_drop_zone_display();
    m_batch.start(m_job_paths.size());
    m_batch_tick->start();
    update_batch_label();
}

// Entries the job never reached lose their waiting mark.
void ASRTab::end_work_list() {
    // erase returns the next iterator, so the loop steps by itself only past an entry it keeps.
    // Running entries go too, having no outcome to show.
    for (auto it = m_entry_status.begin(); it != m_entry_status.end();) {
        const EntryState state = it->second.state;
        if (state == EntryState::waiting || state == EntryState::running)
            it = m_entry_status.erase(it);
        else
            ++it;
    }
    // Has to come before show_busy(false), which would otherwise use the old index on the emptied
    // m_job_paths.
    m_current_file.reset();
    m_job_paths.clear();
    show_busy(false);
    _refresh_drop_zone_display();
    m_batch.finish();
    m_batch_tick->stop();
    update_batch_label();
    m_btn_open_outdir->show();
}

void ASRTab::update_batch_label() {
    const std::string text = m_batch.text(now());
    m_lbl_batch->setText(to_qstring(text));
    m_lbl_batch->setVisible(!text.empty());
}

void ASRTab::show_busy(bool busy) {
    m_busy = busy;
    if (busy) {
        // Minimum and maximum both 0 make a QProgressBar show motion without a percentage.
        m_pb->setRange(0, 0);
    } else {
        // The range goes first: QProgressBar ignores a value outside its current range, and that
        // is still 0 to 0 here.
        m_pb->setRange(0, m_pb_maximum);
        m_pb->setValue(m_pb_value);
    }
    if (m_current_file) {
        m_entry_status[m_job_paths[*m_current_file]].busy = busy;
        show_entry(m_job_paths[*m_current_file]);
    }
    m_batch.busy(busy, now());
    update_batch_label();
}

// The bounds check also drops a report that arrives after end_work_list, when m_job_paths is
// empty.
void ASRTab::show_file_started(std::size_t index) {
    if (index >= m_job_paths.size())
        return;
    m_current_file = index;
    m_entry_status[m_job_paths[index]] = EntryStatus{.state = EntryState::running};
    show_entry(m_job_paths[index]);
    m_batch.file_started(index, now());
    update_batch_label();
}

// The common end of done, failed, partial and stopped files. The status is stored before
// show_entry reads it, and m_current_file is reset so that a later show_busy leaves the finished
// entry alone.
void ASRTab::end_file(std::size_t index, EntryStatus status) {
    if (index >= m_job_paths.size())
        return;
    m_entry_status[m_job_paths[index]] = std::move(status);
    show_entry(m_job_paths[index]);
    m_current_file.reset();
    m_batch.file_ended(now());
    update_batch_label();
}

void ASRTab::show_file_done(std::size_t index, const std::string& result_path) {
    // Taken from the result itself, so open_output_dir finds it even after the output field has
    // been edited. A failed file leaves the previous folder in place.
    m_last_result_dir = dir_name(result_path);
    end_file(index, EntryStatus{.state = EntryState::done, .result = result_path});
}

void ASRTab::show_file_failed(std::size_t index, const std::string& reason) {
    end_file(index, EntryStatus{.state = EntryState::failed, .reason = reason});
}

void ASRTab::show_file_partial(std::size_t index, const std::string& partial_path,
                               const std::string& reason) {
    m_last_result_dir = dir_name(partial_path);
    end_file(index,
             EntryStatus{.state = EntryState::partial, .result = partial_path, .reason = reason});
}

void ASRTab::show_file_stopped(std::size_t index) {
    end_file(index, EntryStatus{.state = EntryState::stopped});
}

// A skipped file was never begun: it leaves the batch's timing alone.
void ASRTab::show_file_skipped(std::size_t index, const std::string& result_path) {
    if (index >= m_job_paths.size())
        return;
    // The line gets its result, but m_last_result_dir stays: after a job of skipped files alone,
    // open_output_dir works the folder out from the first media path and the output field.
    m_entry_status[m_job_paths[index]] =
        EntryStatus{.state = EntryState::skipped, .result = result_path};
    show_entry(m_job_paths[index]);
}

void ASRTab::remove_media_rows(const QList<int>& rows) {
    QList<int> sorted = rows;
    // Highest row first, so an erase doesn't shift the rows still to go; duplicates are dropped,
    // or a neighbour would go as well. Rows 1, 3, 1 become 3, 1.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int removed = 0;
    for (int row : sorted) {
        if (row < 0 || row >= static_cast<int>(m_media_paths.size()))
            continue;
        m_media_paths.erase(m_media_paths.begin() + row);
        ++removed;
    }
    if (removed == 0)
        return;
    set_count_label(m_media_paths.size());
    _refresh_drop_zone_display();
    log_print("[DND] 已移除 " + std::to_string(removed) + " 个文件；当前共 " +
              std::to_string(m_media_paths.size()) + " 个。");
}

// A result moved or deleted since the job would leave the desktop's opener
// with nothing to show, or with an error of its own: say so here.
void ASRTab::open_with_desktop(const std::string& path) {
    // With an error code exists doesn't throw; a check that fails counts as not found.
    std::error_code ec;
    if (!std::filesystem::exists(path_from_utf8(path), ec)) {
        m_dialogs->error(window(), "打开失败", "找不到：" + to_qstring(path));
        return;
    }
    if (!m_dialogs->open_path(to_qstring(path)))
        m_dialogs->error(window(), "打开失败", "无法打开：" + to_qstring(path));
}

// The folder of the job's latest result, else where results would go.
void ASRTab::open_output_dir() {
    std::string dir = m_last_result_dir;
    if (dir.empty())
        dir = output_dir_for(m_media_paths.empty() ? std::string() : m_media_paths.front(),
                             to_utf8(m_ent_outdir->text()));
    std::error_code ec;
    // On an error both calls return an empty path, which open_with_desktop then reports as not
    // found.
    const std::filesystem::path where = dir.empty()
                                            ? std::filesystem::current_path(ec)
                                            : std::filesystem::absolute(path_from_utf8(dir), ec);
    open_with_desktop(utf8_of(where));
}

void ASRTab::open_log_dir() {
    const std::filesystem::path dir = job_logs_dir();
    std::error_code ec;
    // Made on demand, so the folder opens even before a log was written. A failure shows up in the
    // check of open_with_desktop.
    std::filesystem::create_directories(dir, ec);
    open_with_desktop(utf8_of(dir));
}

} // namespace qiravox
