// The job panel's input frame: 添加文件..., 添加文件夹..., 清空列表, the
// check box 拖入时清空已选, the count label, the list box and the output
// directory row. It owns the input list `media_paths` and, while and after a
// job runs, each entry's state from the job's events (the list box is also
// the work list of a job). Its log lines go to the panel's log. UI thread
// only.
#pragma once

#include "jobs/job_event.h"
#include "ui/entry_status.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qiravox {

class Dialogs;
class WorkList;

class InputList : public QWidget {
    Q_OBJECT
  public:
    using LineFn = std::function<void(const std::string& line)>;

    InputList(QWidget* parent, std::shared_ptr<Dialogs> dialogs, LineFn log);

    // Commands of the buttons and drop targets.
    void pick_media();
    void pick_folder();
    void clear_media();
    void pick_outdir();
    void on_drop(const std::vector<std::string>& items);
    void on_outdir_drop(const std::vector<std::string>& items);
    // Removes the entries at `rows`.
    void remove_media_rows(const QList<int>& rows);

    const std::vector<std::string>& media_paths() const { return m_media_paths; }
    // The output directory as the entry holds it.
    std::string out_dir() const;
    // The state of an entry; none before a job reached it.
    std::optional<EntryStatus> entry_status(const std::string& path) const;

    // The work list of a job: `job_paths` are the job's own list; the
    // job's events mark its entries; at the end the entries it never
    // reached lose their mark.
    void begin_job(const std::vector<std::string>& job_paths);
    void show(const JobEvent& event);
    void end_job();

    // The controls in the order they are seen, for Tab.
    const std::vector<QWidget*>& tab_chain() const { return m_tab_chain; }

    QLabel* lbl_media() const { return m_lbl_media; }
    WorkList* drop_zone() const { return m_drop_zone; }
    QCheckBox* chk_clear_on_drop() const { return m_chk_clear_on_drop; }
    QLineEdit* ent_outdir() const { return m_ent_outdir; }

    // The failed and partial entries of the last job, in list order.
    std::vector<std::string> retry_paths() const;

    // While a job runs the list is read-only: adding, removing and clearing
    // are refused, the list still scrolls and opens results.
    void set_running(bool running);

  signals:
    // The listed files changed.
    void list_changed();
    // 重试失败项 was chosen in the list's menu.
    void retry_requested();

  private:
    // Where an addition comes from: the file dialog's files need only exist.
    enum class Source { file_dialog, folder_dialog, drop };

    void build();
    std::vector<std::string> _add_media_paths(const std::vector<std::string>& paths, Source source);
    bool refuse_while_running();
    void _refresh_drop_zone_display();
    void set_count_label(std::size_t n);
    void set_out_dir(const std::string& dir);
    void show_entry(const std::string& path);
    void change_current(const std::function<void(EntryStatus&)>& change);
    void begin_file(std::size_t index);
    void end_file(std::size_t index, EntryStatus status);

    std::shared_ptr<Dialogs> m_dialogs;
    LineFn m_log;
    std::vector<std::string> m_media_paths;
    // The running job's own list, and what each entry has reached, by path.
    std::vector<std::string> m_job_paths;
    std::map<std::string, EntryStatus> m_entry_status;
    std::optional<std::size_t> m_current_file;
    std::vector<QWidget*> m_tab_chain;
    std::vector<QWidget*> m_edit_controls; // disabled while a job runs
    bool m_running = false;

    QLabel* m_lbl_media = nullptr;
    WorkList* m_drop_zone = nullptr;
    QCheckBox* m_chk_clear_on_drop = nullptr;
    QLineEdit* m_ent_outdir = nullptr;
};

} // namespace qiravox
