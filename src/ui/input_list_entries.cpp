// The input list as the work list of a job: each entry's state from the
// job's events, and removing entries.
#include "ui/input_list.h"
#include "ui/path_text.h"
#include "ui/work_list.h"

#include <QLabel>
#include <algorithm>

namespace qiravox {

// Returns a copy, so the caller's value does not follow later events of the job.
std::optional<EntryStatus> InputList::entry_status(const std::string& path) const {
    const auto it = m_entry_status.find(path);
    if (it == m_entry_status.end())
        return std::nullopt;
    return it->second;
}

// Redraws the lines of `path` (a path may be listed more than once). The
// tooltip holds the full path, and the whole reason of a failed or partial
// entry.
void InputList::show_entry(const std::string& path) {
    const auto it = m_entry_status.find(path);
    const QString text = to_qstring(path);
    for (int row = 0; row < m_drop_zone->count(); ++row) {
        QListWidgetItem* item = m_drop_zone->item(row);
        if (item->text() != text)
            continue;
        // Without a state, every role is set to a null value, which removes what an earlier state
        // left on the item.
        if (it == m_entry_status.end()) {
            for (int role : {WorkList::STATE_ROLE, WorkList::RESULT_ROLE, WorkList::REASON_ROLE,
                             WorkList::RETRY_ROLE})
                item->setData(role, QVariant());
            item->setToolTip(text);
            continue;
        }
        const EntryStatus& status = it->second;
        item->setData(WorkList::STATE_ROLE, to_qstring(entry_state_text(status)));
        const bool has_result = !status.result.empty();
        item->setData(WorkList::RESULT_ROLE, has_result ? to_qstring(status.result) : QVariant());
        // Failed and partial entries share two things: they show a reason and can be retried. For
        // the other states the reason is left out even if one is stored.
        const bool has_reason =
            status.state == EntryState::failed || status.state == EntryState::partial;
        const QString reason = has_reason ? to_qstring(status.reason) : QString();
        item->setData(WorkList::REASON_ROLE, reason.isEmpty() ? QVariant() : reason);
        item->setData(WorkList::RETRY_ROLE, has_reason ? QVariant(true) : QVariant());
        // For a.mp4 that failed with the reason "timeout", the tooltip is "timeout", an empty
        // line, then the path.
        item->setToolTip(reason.isEmpty() ? text : reason + "\n\n" + text);
    }
}

std::vector<std::string> InputList::retry_paths() const {
    std::vector<std::string> paths;
    // Walks the list rather than the map, which is sorted by path: this gives list order and
    // leaves out entries no longer listed.
    for (const std::string& path : m_media_paths) {
        const auto it = m_entry_status.find(path);
        if (it != m_entry_status.end() &&
            (it->second.state == EntryState::failed || it->second.state == EntryState::partial))
            paths.push_back(path);
    }
    return paths;
}

// The events of a job carry indexes into `job_paths`, not rows of the list box. When a retry takes
// rows 2 and 5, its events speak of files 0 and 1, and m_job_paths turns these back into paths, by
// which the rows are found.
void InputList::begin_job(const std::vector<std::string>& job_paths) {
    m_job_paths = job_paths;
    m_entry_status.clear();
    for (const std::string& path : m_job_paths)
        m_entry_status[path] = EntryStatus{};
    m_current_file.reset();
    _refresh_drop_zone_display();
}

// Entries the job never finished (a stop or an error ended it first) are
// marked 未处理; the entries that were not the job's keep no mark.
void InputList::end_job() {
    change_current([](EntryStatus& entry) { entry.busy = false; });
    for (auto& [path, status] : m_entry_status) {
        // The whole status is replaced, so progress figures of a file cut short go with it. Done,
        // failed, partial, stopped and skipped entries keep theirs.
        if (status.state == EntryState::waiting || status.state == EntryState::running)
            status = EntryStatus{.state = EntryState::unprocessed};
    }
    // The index goes before the paths it points into. The paths go before the refresh, which then
    // sees that no job runs and forgets the states of unlisted entries.
    m_current_file.reset();
    m_job_paths.clear();
    _refresh_drop_zone_display();
}

void InputList::show(const JobEvent& event) {
    // The lambda with the exact event type is preferred; the generic last one takes the events
    // that say nothing about an entry.
    std::visit(
        overloaded{
            [this](const ProgressEvent& e) {
                if (!e.maximum)
                    return; // the bar's reset at the end of a job
                change_current([&e](EntryStatus& entry) {
                    entry.done = e.value;
                    entry.total = *e.maximum;
                });
            },
            [this](const BusyEvent& e) {
                change_current([&e](EntryStatus& entry) { entry.busy = e.busy; });
            },
            [this](const FileBegun& e) { begin_file(e.index); },
            [this](const FileDone& e) {
                end_file(e.index, {.state = EntryState::done, .result = e.result_path});
            },
            [this](const FileFailed& e) {
                end_file(e.index, {.state = EntryState::failed, .reason = e.reason});
            },
            [this](const FilePartial& e) {
                end_file(
                    e.index,
                    {.state = EntryState::partial, .result = e.partial_path, .reason = e.reason});
            },
            [this](const FileStopped& e) { end_file(e.index, {.state = EntryState::stopped}); },
            [this](const FileSkipped& e) {
                // Unlike end_file, a skip leaves m_current_file alone and writes the state
                // straight to the entry.
                if (e.index >= m_job_paths.size())
                    return;
                m_entry_status[m_job_paths[e.index]] =
                    EntryStatus{.state = EntryState::skipped, .result = e.result_path};
                show_entry(m_job_paths[e.index]);
            },
            [](const auto&) {},
        },
        event);
}

void InputList::change_current(const std::function<void(EntryStatus&)>& change) {
    if (!m_current_file)
        return;
    // The index is in range: begin_file checked it, and m_job_paths changes only in begin_job and
    // end_job, which both reset the index.
    const std::string& path = m_job_paths[*m_current_file];
    change(m_entry_status[path]);
    show_entry(path);
}

void InputList::begin_file(std::size_t index) {
    if (index >= m_job_paths.size())
        return;
    m_current_file = index;
    const std::string& path = m_job_paths[index];
    // A fresh status, so no result, reason or progress from before shows while the file is at
    // work.
    m_entry_status[path] = EntryStatus{.state = EntryState::running};
    show_entry(path);
    // The file at work stays in view.
    const QList<QListWidgetItem*> rows = m_drop_zone->findItems(to_qstring(path), Qt::MatchExactly);
    if (!rows.isEmpty())
        m_drop_zone->scrollToItem(rows.front());
}

void InputList::end_file(std::size_t index, EntryStatus status) {
    if (index >= m_job_paths.size())
        return;
    m_entry_status[m_job_paths[index]] = std::move(status);
    show_entry(m_job_paths[index]);
    // From here until the next FileBegun, progress and busy events change no entry.
    m_current_file.reset();
}

void InputList::remove_media_rows(const QList<int>& rows) {
    if (refuse_while_running())
        return;
    QList<int> sorted = rows;
    // Highest row first, so that an erasure does not shift the rows still to come. Rows 1, 3, 1
    // become 3, 1; taking 1 first would move the entry of row 3 to row 2. Repeats are dropped, or
    // a second 1 would remove the next entry too.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int removed = 0;
    for (int row : sorted) {
        if (row < 0 || row >= static_cast<int>(m_media_paths.size()))
            continue;
        m_media_paths.erase(m_media_paths.begin() + row);
        ++removed;
    }
    // With nothing removed, the list box is not rebuilt and list_changed is not sent.
    if (removed == 0)
        return;
    set_count_label(m_media_paths.size());
    _refresh_drop_zone_display();
    m_log("[INFO] 已移除 " + std::to_string(removed) + " 个文件；当前共 " +
          std::to_string(m_media_paths.size()) + " 个。");
}

} // namespace qiravox
