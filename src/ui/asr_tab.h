// The job panel: it composes the input list, the option rows, job control
// and the log, in this order from the top; it keeps the "设置" menu of its
// top-level window and the thread-safe copies of the choices a running job
// reads. Widgets live on the UI
// thread; the reporting operations set_status, log_print and ui are safe on
// any thread.
#pragma once

#include "jobs/pipeline.h"
#include "ui/entry_status.h"
#include "ui/input_list.h"
#include "ui/job_control.h"
#include "ui/option_rows.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace qiravox {

class Dialogs;
class ElidedLabel;
class KeysHint;
class LogView;
class ReadOnlyCombo;
class WorkList;

class ASRTab : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` answers every message box and file dialog; `factory` builds
    // the provider of each media file.
    ASRTab(QWidget* parent, std::shared_ptr<Dialogs> dialogs, ProviderFactory factory);
    ~ASRTab() override;

    InputList* inputs() const { return m_inputs; }
    Dialogs& dialogs() const { return *m_dialogs; }
    OptionRows* options() const { return m_options; }
    JobControl* control() const { return m_control; }

    // Reporting, safe on any thread.
    void ui(std::function<void()> call) { m_control->ui(std::move(call)); }
    void set_status(const std::string& text) { m_control->set_status(text); }
    void log_print(const std::string& line) { m_control->log_print(line); }

    // Commands of the buttons, the menu and the drop targets (UI thread).
    void start_asr() { m_control->start_asr(); }
    void stop_now() { m_control->stop_now(); }
    void pick_media() { m_inputs->pick_media(); }
    void pick_folder() { m_inputs->pick_folder(); }
    void clear_media() { m_inputs->clear_media(); }
    void pick_outdir() { m_inputs->pick_outdir(); }
    void pick_txt_file() { m_options->pick_txt_file(); }
    void on_drop(const std::vector<std::string>& items) { m_inputs->on_drop(items); }
    void on_outdir_drop(const std::vector<std::string>& items) { m_inputs->on_outdir_drop(items); }
    void on_txt_drop(const std::vector<std::string>& items) { m_options->on_txt_drop(items); }
    void remove_media_rows(const QList<int>& rows) { m_inputs->remove_media_rows(rows); }
    void open_output_dir() { m_control->open_output_dir(); }
    // The configuration window, on the tab of the provider the panel shows.
    void open_cloud_config();
    void try_fetch_ali_token();
    void open_log_dir();

    const std::vector<std::string>& media_paths() const { return m_inputs->media_paths(); }
    std::string status() const { return m_control->status(); }
    std::optional<EntryStatus> entry_status(const std::string& path) const {
        return m_inputs->entry_status(path);
    }
    static std::filesystem::path job_logs_dir() { return JobControl::job_logs_dir(); }

    // Widgets, for the window and the tests.
    QLabel* lbl_media() const { return m_inputs->lbl_media(); }
    WorkList* drop_zone() const { return m_inputs->drop_zone(); }
    QCheckBox* chk_clear_on_drop() const { return m_inputs->chk_clear_on_drop(); }
    QLineEdit* ent_outdir() const { return m_inputs->ent_outdir(); }
    ReadOnlyCombo* cmb_provider() const { return m_options->cmb_provider(); }
    ReadOnlyCombo* cmb_model() const { return m_options->cmb_model(); }
    ReadOnlyCombo* cmb_lang() const { return m_options->cmb_lang(); }
    ReadOnlyCombo* cmb_fmt() const { return m_options->cmb_fmt(); }
    ReadOnlyCombo* cmb_max_chars() const { return m_options->cmb_max_chars(); }
    QCheckBox* chk_strip_punct() const { return m_options->chk_strip_punct(); }
    QCheckBox* chk_skip_existing() const { return m_options->chk_skip_existing(); }
    QCheckBox* chk_txt_override() const { return m_options->chk_txt_override(); }
    QLineEdit* ent_txt_path() const { return m_options->ent_txt_path(); }
    QLineEdit* ent_custom() const { return m_options->ent_custom(); }
    KeysHint* keys_hint() const { return m_options->keys_hint(); }
    QPushButton* btn_start() const { return m_control->btn_start(); }
    QPushButton* btn_stop() const { return m_control->btn_stop(); }
    QPushButton* btn_open_outdir() const { return m_control->btn_open_outdir(); }
    QProgressBar* pb() const { return m_control->pb(); }
    // The overall progress of a running job beside the status.
    ElidedLabel* lbl_batch() const { return m_control->lbl_batch(); }
    ElidedLabel* lbl_status() const { return m_control->lbl_status(); }
    LogView* log() const { return m_log; }
    QMenu* settings_menu() const { return m_settings_menu; }

  private:
    void build_menu();
    void add_shortcuts();
    void set_tab_chain();
    void wire_live_choices();
    void install_settings_handlers(const std::shared_ptr<JobShared>& shared);
    void tell_if_settings_unreadable(const std::shared_ptr<JobShared>& shared);

    std::shared_ptr<Dialogs> m_dialogs;
    InputList* m_inputs = nullptr;
    OptionRows* m_options = nullptr;
    JobControl* m_control = nullptr;
    LogView* m_log = nullptr;
    QMenuBar* m_menu_bar = nullptr;
    QMenu* m_settings_menu = nullptr;
};

} // namespace qiravox
