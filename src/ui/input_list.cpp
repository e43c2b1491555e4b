// The input list of the panel: file and folder dialogs, drops on the list,
// the output directory and the transcript path, and the override flag.
#include "providers/model_catalogue.h"
#include "settings/settings_file.h"
#include "ui/asr_tab.h"
#include "ui/dialogs.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <filesystem>
#include <string_view>

namespace qiravox {

namespace {

// Entries are in lower case because _is_media compares them with a lowered path. The filter text
// in pick_media repeats the same eleven by hand, so a new extension belongs in both places.
inline constexpr std::array<std::string_view, 11> MEDIA_EXTENSIONS = {
    ".mp3", ".wav", ".m4a", ".aac", ".flac", ".mp4", ".mkv", ".mov", ".avi", ".wmv", ".webm"};

// Decides by the end of the name, not the content, so "CLIP.MP4" passes. A folder named "x.mp4"
// fails the regular file test, and a path that cannot be converted or examined counts as no media
// instead of throwing.
bool _is_media(const std::string& path) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path_from_utf8(path), ec))
            return false;
        const QString lower = to_qstring(path).toLower();
        for (std::string_view ext : MEDIA_EXTENSIONS) {
            if (lower.endsWith(QLatin1String(ext.data(), static_cast<qsizetype>(ext.size()))))
                return true;
        }
    } catch (...) {
    }
    return false;
}

// Looks only at the folder's direct entries, in whatever order the file system gives them. The
// error_code forms keep an unreadable folder from throwing: the loop ends at the first error and
// what was found until then stays in `out`.
void add_folder_media(const std::string& dir, std::vector<std::string>& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path_from_utf8(dir), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string full = utf8_of(it->path());
        if (_is_media(full))
            out.push_back(full);
    }
}

} // namespace

void ASRTab::set_count_label(std::size_t n) {
    m_lbl_media->setText(QString::number(n) + " 个文件已选择");
}

void ASRTab::set_out_dir(const std::string& dir) {
    m_ent_outdir->setText(to_qstring(dir));
}

// Works in two passes: folders are first expanded to the media files in them, then the candidates
// not yet listed are appended. Returns just the new ones, in order. Paths are compared as text,
// and each is stored before the next is checked, so duplicates within one batch are dropped too:
// with a.mp3 listed, adding a.mp3, b.wav, b.wav returns only b.wav.
std::vector<std::string> ASRTab::_add_media_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> candidates;
    for (const std::string& p : paths) {
        if (p.empty())
            continue;
        std::error_code ec;
        if (std::filesystem::is_directory(path_from_utf8(p), ec))
            add_folder_media(p, candidates);
        else if (_is_media(p))
            candidates.push_back(p);
    }

    std::vector<std::string> appended;
    for (const std::string& c : candidates) {
        if (std::find(m_media_paths.begin(), m_media_paths.end(), c) != m_media_paths.end())
            continue;
        m_media_paths.push_back(c);
        appended.push_back(c);
    }

    // The output directory follows the first newly added file, not the first of the whole list. If
    // nothing was new, it and the count stay as they are.
    if (!appended.empty()) {
        const std::string folder = folder_part(appended.front());
        if (!folder.empty())
            set_out_dir(folder);
        set_count_label(m_media_paths.size());
        log_print("[DND] 已添加 " + std::to_string(appended.size()) + " 个文件；当前共 " +
                  std::to_string(m_media_paths.size()) + " 个。");
    } else {
        log_print("[DND] 未添加可识别的媒体文件。");
    }
    _refresh_drop_zone_display();
    return appended;
}

// Between jobs, the states of entries no longer listed are forgotten; a
// running job keeps all of its own.
void ASRTab::_refresh_drop_zone_display() {
    // An empty m_job_paths is what marks that no job is running here.
    if (m_job_paths.empty()) {
        std::erase_if(m_entry_status, [this](const auto& entry) {
            return std::find(m_media_paths.begin(), m_media_paths.end(), entry.first) ==
                   m_media_paths.end();
        });
    }
    m_drop_zone->clear();
    for (const std::string& p : m_media_paths)
        m_drop_zone->addItem(to_qstring(p));
    // The rows were just rebuilt from bare paths, so the kept states have to be applied after
    // them.
    for (const auto& [path, status] : m_entry_status)
        show_entry(path);
}

void ASRTab::clear_media() {
    m_media_paths.clear();
    set_count_label(0);
    _refresh_drop_zone_display();
    log_print("[DND] 已清空列表。");
}

// Replaces the list, where a drop or a picked folder adds to it. The chosen files are taken
// without the _is_media test, so a file picked under "所有文件" is listed whatever its extension.
// Cancelling changes nothing, and the early return also guarantees front() an element.
void ASRTab::pick_media() {
    const QStringList chosen = m_dialogs->get_open_file_names(
        window(), "选择音/视频文件",
        "媒体文件 (*.mp3 *.wav *.m4a *.aac *.flac *.mp4 *.mkv *.mov *.avi *.wmv *.webm);;"
        "所有文件 (*.*)");
    if (chosen.isEmpty())
        return;
    m_media_paths.clear();
    for (const QString& f : chosen)
        m_media_paths.push_back(to_utf8(f));
    set_out_dir(folder_part(m_media_paths.front()));
    set_count_label(m_media_paths.size());
    _refresh_drop_zone_display();
}

void ASRTab::pick_folder() {
    const QString dir = m_dialogs->get_existing_directory(window(), "选择包含音/视频文件的文件夹");
    if (dir.isEmpty())
        return;
    _add_media_paths({to_utf8(dir)});
    set_count_label(m_media_paths.size());
}

void ASRTab::on_drop(const std::vector<std::string>& items) {
    try {
        // The list is emptied before the dropped items are looked at, so with the box checked a
        // drop without any media leaves it empty.
        if (m_chk_clear_on_drop->isChecked()) {
            m_media_paths.clear();
            set_count_label(0);
            _refresh_drop_zone_display();
        }
        _add_media_paths(items);
    } catch (const std::exception& e) {
        log_print(std::string("[DND ERROR] ") + e.what());
    }
}

void ASRTab::pick_outdir() {
    const QString dir = m_dialogs->get_existing_directory(window(), "选择输出目录");
    if (!dir.isEmpty())
        m_ent_outdir->setText(dir);
}

// Only the first dropped item counts. A file stands for the folder that holds it; anything else is
// taken as the directory itself, without a test that it exists.
void ASRTab::on_outdir_drop(const std::vector<std::string>& items) {
    try {
        if (items.empty())
            return;
        const std::string& item = items.front();
        std::error_code ec;
        const std::string dir =
            std::filesystem::is_regular_file(path_from_utf8(item), ec) ? folder_part(item) : item;
        if (!dir.empty()) {
            set_out_dir(dir);
            log_print("[DND] 已设置输出目录为：" + dir);
        }
    } catch (const std::exception& e) {
        log_print(std::string("[DND ERROR] 输出目录拖拽失败：") + e.what());
    }
}

void ASRTab::pick_txt_file() {
    const QString file = m_dialogs->get_open_file_name(window(), "选择字幕TXT文件",
                                                       "TXT 文本 (*.txt);;所有文件 (*.*)");
    if (file.isEmpty())
        return;
    m_ent_txt_path->setText(file);
    const std::string path = to_utf8(file);
    // The field and the stored setting are changed together here and in on_txt_drop, so that both
    // name the same file.
    update_cfg([&](SettingsMap& cfg) { cfg["txt_override_path"] = path; });
}

void ASRTab::on_txt_drop(const std::vector<std::string>& items) {
    try {
        if (items.empty())
            return;
        const std::string& item = items.front();
        std::error_code ec;
        // A folder is refused before the field or the setting is touched, so the earlier path
        // stays in force. Other items are accepted whatever their extension.
        if (std::filesystem::is_directory(path_from_utf8(item), ec)) {
            log_print("[DND] TXT 输入框不支持文件夹：" + item);
            return;
        }
        m_ent_txt_path->setText(to_qstring(item));
        update_cfg([&](SettingsMap& cfg) { cfg["txt_override_path"] = item; });
        log_print("[DND] 已设置 TXT 文件：" + item);
    } catch (const std::exception& e) {
        log_print(std::string("[DND ERROR] TXT 拖拽失败：") + e.what());
    }
}

void ASRTab::_on_txt_override_changed() {
    const bool on = m_chk_txt_override->isChecked();
    // The transcript route writes SRT, VTT or ASS; any other format turns into SRT.
    if (on && !serves_transcript(to_utf8(m_cmb_fmt->value())))
        m_cmb_fmt->set_value(QString::fromUtf8(FMT_SRT.data()));
    // Read again after the possible switch above, so the saved format is the one now shown.
    const std::string fmt = to_utf8(m_cmb_fmt->value());
    // An exception while saving is swallowed; the checkbox and the format keep their new values on
    // screen.
    try {
        update_cfg([&](SettingsMap& cfg) {
            cfg["txt_override_enabled"] = on;
            // Turning the override off leaves the stored format alone.
            if (on)
                cfg["last_output_fmt"] = fmt;
        });
    } catch (...) {
    }
}

} // namespace qiravox
