/*
 * Builds the input frame and fills its list. Files and folders from the dialogs or from a drop all
 * go through _add_media_paths, which expands folders, filters, sorts and leaves out duplicates
 * before it appends to m_media_paths. The list box is rebuilt from that vector row for row, and
 * then the job states are put back on the rows. Commands that change the list first ask
 * refuse_while_running, because a job needs the list to stay as it is. The drop handlers log
 * exceptions, since none may leave Qt's event delivery.
 */
#include "ui/input_list.h"

#include "common/natural_order.h"
#include "common/path_text.h"
#include "jobs/media_files.h"
#include "ui/desktop_open.h"
#include "ui/dialog_folders.h"
#include "ui/dialogs.h"
#include "ui/drop_target.h"
#include "ui/panel_widgets.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/reflow_frame.h"
#include "ui/work_list.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

namespace qiravox {

namespace {

// An exception or a file system error reads as "not media", so the caller simply passes over the
// path.
bool _is_media(const std::string& path) {
    try {
        std::error_code ec;
        return std::filesystem::is_regular_file(path_from_utf8(path), ec) &&
               has_media_extension(path);
    } catch (...) {
    }
    return false;
}

// Looks one level deep: a subfolder fails the regular file test and is left out. The iterator
// gives entries in no defined order, so the caller has to sort them.
void add_folder_media(const std::string& dir, std::vector<std::string>& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path_from_utf8(dir), ec);
    // An error ends the loop without throwing, and the files found up to then stay in `out`. A
    // folder that cannot be opened adds nothing.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string full = utf8_of(it->path());
        if (_is_media(full))
            out.push_back(full);
    }
}

} // namespace

InputList::InputList(QWidget* parent, std::shared_ptr<Dialogs> dialogs, LineFn log)
    : QWidget(parent), m_dialogs(std::move(dialogs)), m_log(std::move(log)) {
    build();
}

// Usually the output directory's label sits left of its entry; in a narrow
// window it goes on a line of its own above it.
void InputList::build() {
    auto* frame = new ReflowFrame("输入文件（下方列表区支持拖入文件或文件夹）", this);

    auto* btn_media = new QPushButton("添加文件...", frame);
    auto* btn_folder = new QPushButton("添加文件夹...", frame);
    auto* btn_clear = new QPushButton("清空列表", frame);
    btn_media->setToolTip("把选中的文件加入列表（Ctrl+O）");
    btn_folder->setToolTip("把一个文件夹里的音视频文件加入列表（不含子文件夹）");
    btn_clear->setToolTip("清空列表（任务进行时不可用）");
    m_chk_clear_on_drop = new QCheckBox("拖入时清空已选", frame);
    m_chk_clear_on_drop->setToolTip("拖入文件或文件夹时先清空列表，再加入拖入的文件");
    m_chk_clear_on_drop->setChecked(true);
    m_lbl_media = new QLabel("未选择", frame);
    m_drop_zone = new WorkList(frame);
    connect(m_drop_zone, &WorkList::remove_requested, this,
            [this](const QList<int>& rows) { remove_media_rows(rows); });
    connect(m_drop_zone, &WorkList::open_requested, this, [this](const QString& path) {
        open_with_desktop(window(), *m_dialogs, to_utf8(path));
    });
    connect(m_drop_zone, &WorkList::reveal_requested, this, [this](const QString& path) {
        open_with_desktop(window(), *m_dialogs, folder_part(to_utf8(path)));
    });
    // Signal to signal: the frame passes the request on, and whoever listens to it starts the job.
    connect(m_drop_zone, &WorkList::retry_requested, this, &InputList::retry_requested);
    QLabel* lbl_outdir = right_label("输出目录", frame);
    m_ent_outdir = new QLineEdit(frame);
    m_ent_outdir->setPlaceholderText("与源文件相同");
    m_ent_outdir->setToolTip("留空时每个结果写在它自己的源文件旁边；选定的目录不会因导入而改变");
    m_ent_outdir->setMinimumWidth(char_width(m_ent_outdir, PATH_ENTRY_MIN_CHARS));
    auto* btn_outdir = new QPushButton("选择...", frame);
    btn_outdir->setToolTip("选择结果写入的文件夹");
    // set_running disables only these. The drop option and the output directory row are not among
    // them and stay enabled during a job.
    m_edit_controls = {btn_media, btn_folder, btn_clear};
    m_tab_chain = {btn_media,   btn_folder,   btn_clear, m_chk_clear_on_drop,
                   m_drop_zone, m_ent_outdir, btn_outdir};

    // The three list buttons side by side, the drop option after them, the
    // count at the right end.
    auto common = [=, this](QGridLayout& grid) {
        // Made inside the function because both arrangements call it and each call needs a row
        // layout of its own. The pointers are captured by value, as the local variables end with
        // build().
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(btn_media);
        top->addWidget(btn_folder);
        top->addWidget(btn_clear);
        top->addSpacing(12);
        top->addWidget(m_chk_clear_on_drop);
        top->addStretch(1);
        top->addWidget(m_lbl_media);
        grid.addLayout(top, 0, 0, 1, 5);
        grid.addWidget(m_drop_zone, 1, 0, 1, 5);
        // Spare height goes to the list in row 1, spare width to column 1, where the output entry
        // lies in both arrangements.
        grid.setRowStretch(1, 1);
        grid.setColumnStretch(1, 1);
    };
    frame->set_arrangements(
        [=, this](QGridLayout& grid) {
            common(grid);
            lbl_outdir->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid.addWidget(lbl_outdir, 2, 0);
            // The grid has five columns: the label in 0, the entry over 1 to 3, the button in 4.
            // The narrow form puts the label over all five and the entry over 0 to 3 in the next
            // row.
            grid.addWidget(m_ent_outdir, 2, 1, 1, 3);
            grid.addWidget(btn_outdir, 2, 4, Qt::AlignLeft);
        },
        [=, this](QGridLayout& grid) {
            common(grid);
            lbl_outdir->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grid.addWidget(lbl_outdir, 2, 0, 1, 5);
            grid.addWidget(m_ent_outdir, 3, 0, 1, 4);
            grid.addWidget(btn_outdir, 3, 4, Qt::AlignLeft);
        });

    connect(btn_media, &QPushButton::clicked, this, [this] { pick_media(); });
    connect(btn_folder, &QPushButton::clicked, this, [this] { pick_folder(); });
    connect(btn_clear, &QPushButton::clicked, this, [this] { clear_media(); });
    connect(btn_outdir, &QPushButton::clicked, this, [this] { pick_outdir(); });
    // Attached to the viewport, the child widget that covers the area of the rows and receives the
    // drags over it.
    DropTarget::attach(m_drop_zone->viewport(), [this](const auto& items) { on_drop(items); });
    DropTarget::attach(m_ent_outdir, [this](const auto& items) { on_outdir_drop(items); });

    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(10, 8, 10, 8);
    box->addWidget(frame);
}

std::string InputList::out_dir() const {
    return to_utf8(m_ent_outdir->text());
}

void InputList::set_count_label(std::size_t n) {
    m_lbl_media->setText(QString::number(n) + " 个文件已选择");
}

void InputList::set_out_dir(const std::string& dir) {
    m_ent_outdir->setText(to_qstring(dir));
}

// A file chosen in the file dialog counts when it exists (its filter may
// be "所有文件"); a dropped file or a folder's entry needs a media
// extension. An addition is sorted in natural order (ep2 before ep10).
std::vector<std::string> InputList::_add_media_paths(const std::vector<std::string>& paths,
                                                     Source source) {
    std::vector<std::string> candidates;
    for (const std::string& p : paths) {
        if (p.empty())
            continue;
        std::error_code ec;
        const std::filesystem::path path = path_from_utf8(p);
        // A folder is expanded whatever the source, so a dropped folder and one chosen in the
        // dialog give the same files. Its entries need a media extension even when the source is
        // the file dialog.
        if (std::filesystem::is_directory(path, ec))
            add_folder_media(p, candidates);
        else if (source == Source::file_dialog ? std::filesystem::is_regular_file(path, ec)
                                               : _is_media(p))
            candidates.push_back(p);
    }
    // Only the addition is sorted; what was listed before keeps its place. With b.mp3 listed,
    // adding ep10.mp3 and ep2.mp3 gives b.mp3, ep2.mp3, ep10.mp3.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::string& a, const std::string& b) { return natural_less(a, b); });

    std::vector<std::string> appended;
    for (const std::string& c : candidates) {
        // The list grows within this loop, so a repeat inside the same addition is left out as
        // well as one of an earlier entry. Paths are compared as text: two spellings of one file
        // count as two entries.
        if (std::find(m_media_paths.begin(), m_media_paths.end(), c) != m_media_paths.end())
            continue;
        m_media_paths.push_back(c);
        appended.push_back(c);
    }

    const std::string tag = source == Source::drop ? "[DND] " : "[INFO] ";
    // The log gives the new entries and then the total: with 3 listed and 4 candidates, 2 of them
    // already there, it says 2 added and 5 in all.
    if (!appended.empty()) {
        set_count_label(m_media_paths.size());
        m_log(tag + "已添加 " + std::to_string(appended.size()) + " 个文件；当前共 " +
              std::to_string(m_media_paths.size()) + " 个。");
    } else {
        // Also the outcome when every candidate was in the list already.
        m_log(tag + "未添加可识别的媒体文件。");
    }
    _refresh_drop_zone_display();
    return appended;
}

// Between jobs, the states of entries no longer listed are forgotten; a
// running job keeps all of its own.
void InputList::_refresh_drop_zone_display() {
    // A non-empty m_job_paths is the sign of a running job here, which is why end_job empties it
    // before it calls this.
    if (m_job_paths.empty()) {
        std::erase_if(m_entry_status, [this](const auto& entry) {
            return std::find(m_media_paths.begin(), m_media_paths.end(), entry.first) ==
                   m_media_paths.end();
        });
    }
    // Rebuilt from nothing, so that row i is always m_media_paths[i]; remove_media_rows relies on
    // that when it takes rows as indexes.
    m_drop_zone->clear();
    for (const std::string& p : m_media_paths) {
        // Given the list as its parent, the item appends itself and belongs to the list, whose
        // clear() deletes it.
        auto* item = new QListWidgetItem(to_qstring(p), m_drop_zone);
        item->setToolTip(to_qstring(p));
    }
    // The new items carry no state, so each known one is drawn again. show_entry only looks the
    // map up, which keeps this walk over it valid.
    for (const auto& [path, status] : m_entry_status)
        show_entry(path);
    // Sent after every rebuild, also when a job begins or ends or when an addition brought nothing
    // new.
    emit list_changed();
}

// While a job runs the list only scrolls and opens results.
bool InputList::refuse_while_running() {
    // True tells the caller to return at once; the refusal is already in the log by then.
    if (!m_running)
        return false;
    m_log("[INFO] 任务进行中，列表不能修改。");
    return true;
}

void InputList::set_running(bool running) {
    m_running = running;
    for (QWidget* w : m_edit_controls)
        w->setEnabled(!running);
    m_drop_zone->set_read_only(running);
}

void InputList::clear_media() {
    if (refuse_while_running())
        return;
    m_media_paths.clear();
    set_count_label(0);
    _refresh_drop_zone_display();
    m_log("[INFO] 已清空列表。");
}

void InputList::pick_media() {
    if (refuse_while_running())
        return;
    const QStringList chosen = m_dialogs->get_open_file_names(
        window(), "选择音/视频文件",
        "媒体文件 (*.mp3 *.wav *.m4a *.aac *.flac *.mp4 *.mkv *.mov *.avi *.wmv *.webm);;"
        "所有文件 (*.*)",
        last_folder(DialogFolder::media));
    // A cancelled dialog gives an empty list; files.front() below needs at least one.
    if (chosen.isEmpty())
        return;
    std::vector<std::string> files;
    for (const QString& f : chosen)
        files.push_back(to_utf8(f));
    remember_folder(DialogFolder::media, to_qstring(folder_part(files.front())));
    _add_media_paths(files, Source::file_dialog);
}

void InputList::pick_folder() {
    if (refuse_while_running())
        return;
    const QString dir = m_dialogs->get_existing_directory(window(), "选择包含音/视频文件的文件夹",
                                                          last_folder(DialogFolder::folder));
    if (dir.isEmpty())
        return;
    remember_folder(DialogFolder::folder, dir);
    _add_media_paths({to_utf8(dir)}, Source::folder_dialog);
    // _add_media_paths sets the label only when it appended something. A folder without media,
    // chosen with an empty list, therefore changes the label from 未选择 to 0 个文件已选择.
    set_count_label(m_media_paths.size());
}

void InputList::on_drop(const std::vector<std::string>& items) {
    try {
        if (refuse_while_running())
            return;
        // Emptied before the dropped items are looked at, so a drop without media leaves an empty
        // list. The refresh also forgets the old states: a file dropped again comes back without
        // its mark.
        if (m_chk_clear_on_drop->isChecked()) {
            m_media_paths.clear();
            set_count_label(0);
            _refresh_drop_zone_display();
        }
        _add_media_paths(items, Source::drop);
    } catch (const std::exception& e) {
        m_log(std::string("[DND ERROR] ") + e.what());
    }
}

void InputList::pick_outdir() {
    // The dialog opens at the directory in the entry, or at the remembered one when the entry is
    // empty.
    const QString start =
        m_ent_outdir->text().isEmpty() ? last_folder(DialogFolder::outdir) : m_ent_outdir->text();
    const QString dir = m_dialogs->get_existing_directory(window(), "选择输出目录", start);
    if (dir.isEmpty())
        return;
    remember_folder(DialogFolder::outdir, dir);
    m_ent_outdir->setText(dir);
}

void InputList::on_outdir_drop(const std::vector<std::string>& items) {
    try {
        if (items.empty())
            return;
        // Only the first of several dropped items counts.
        const std::string& item = items.front();
        std::error_code ec;
        // A file stands for the folder that holds it; anything else is taken as the directory
        // itself. An error in the test counts as "not a file".
        const std::string dir =
            std::filesystem::is_regular_file(path_from_utf8(item), ec) ? folder_part(item) : item;
        if (!dir.empty()) {
            set_out_dir(dir);
            m_log("[DND] 已设置输出目录为：" + dir);
        }
    } catch (const std::exception& e) {
        m_log(std::string("[DND ERROR] 输出目录拖拽失败：") + e.what());
    }
}

} // namespace qiravox
