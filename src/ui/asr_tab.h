// The job panel: the input list (also the work list of a job), the
// provider/model/language/format choices, the transcript option,
// start/stop, progress, status and log, and the "设置" menu of its top-level
// window. Widgets live on the UI thread; the reporting operations
// set_status, log_print and ui are safe on any thread.
#pragma once

#include "jobs/pipeline.h"
#include "ui/batch_progress.h"
#include "ui/entry_status.h"
#include "ui/job_shared.h"
#include "ui/qt_job_sink.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qiravox {

class Dialogs;
class ElidedLabel;
class LogView;
class ReadOnlyCombo;
class ReflowFrame;
class WorkList;

class ASRTab : public QWidget, public JobView {
    Q_OBJECT
  public:
    // `dialogs` answers every message box and file dialog; `factory` builds
    // the provider of each media file.
    ASRTab(QWidget* parent, std::shared_ptr<Dialogs> dialogs, ProviderFactory factory);
    ~ASRTab() override;

    // Reporting, safe on any thread.
    void ui(std::function<void()> call);
    void set_status(const std::string& text);
    void log_print(const std::string& line);

    // Commands of the buttons, the menu and the drop targets (UI thread).
    void start_asr();
    void stop_now();
    void pick_media();
    void pick_folder();
    void clear_media();
    void pick_outdir();
    void pick_txt_file();
    void on_drop(const std::vector<std::string>& items);
    void on_outdir_drop(const std::vector<std::string>& items);
    void on_txt_drop(const std::vector<std::string>& items);
    void open_cloud_config();
    void try_fetch_ali_token();
    // Removes the entries at `rows` of the input list.
    void remove_media_rows(const QList<int>& rows);
    void open_output_dir();
    void open_log_dir();

    const std::vector<std::string>& media_paths() const { return m_media_paths; }
    std::string status() const;
    // The state of an entry of the input list; none before a job reached it.
    std::optional<EntryStatus> entry_status(const std::string& path) const;
    // The folder the job logs go to.
    static std::filesystem::path job_logs_dir();

    // Widgets, for the window and the tests.
    QLabel* lbl_media() const { return m_lbl_media; }
    WorkList* drop_zone() const { return m_drop_zone; }
    QCheckBox* chk_clear_on_drop() const { return m_chk_clear_on_drop; }
    QLineEdit* ent_outdir() const { return m_ent_outdir; }
    ReadOnlyCombo* cmb_provider() const { return m_cmb_provider; }
    ReadOnlyCombo* cmb_model() const { return m_cmb_model; }
    ReadOnlyCombo* cmb_lang() const { return m_cmb_lang; }
    ReadOnlyCombo* cmb_fmt() const { return m_cmb_fmt; }
    ReadOnlyCombo* cmb_max_chars() const { return m_cmb_max_chars; }
    QCheckBox* chk_strip_punct() const { return m_chk_strip_punct; }
    QCheckBox* chk_skip_existing() const { return m_chk_skip_existing; }
    QCheckBox* chk_txt_override() const { return m_chk_txt_override; }
    QLineEdit* ent_txt_path() const { return m_ent_txt_path; }
    QWidget* custom_row() const { return m_custom_row; }
    QLineEdit* ent_custom() const { return m_ent_custom; }
    QPushButton* btn_start() const { return m_btn_start; }
    QPushButton* btn_stop() const { return m_btn_stop; }
    QPushButton* btn_open_outdir() const { return m_btn_open_outdir; }
    QProgressBar* pb() const { return m_pb; }
    // The overall progress of a running job beside the status.
    ElidedLabel* lbl_batch() const { return m_lbl_batch; }
    ElidedLabel* lbl_status() const { return m_lbl_status; }
    LogView* log() const { return m_log; }
    QMenu* settings_menu() const { return m_settings_menu; }

    // Called on user selections; public so the tests select like the user.
    void _refresh_models();
    void _toggle_custom_model();

  private:
    void show_status(const std::string& text) override;
    void show_log_line(const std::string& line) override;
    void show_progress(int value, int maximum) override;
    void show_progress_value(int value) override;
    void show_stop_enabled(bool enabled) override;
    void show_busy(bool busy) override;
    void show_file_started(std::size_t index) override;
    void show_file_done(std::size_t index, const std::string& result_path) override;
    void show_file_failed(std::size_t index, const std::string& reason) override;
    void show_file_partial(std::size_t index, const std::string& partial_path,
                           const std::string& reason) override;
    void show_file_stopped(std::size_t index) override;
    void show_file_skipped(std::size_t index, const std::string& result_path) override;

    bool on_ui_thread() const;
    void build_input_frame(QWidget* panel);
    void build_options_frame(QWidget* panel);
    void build_button_row(QWidget* panel);
    void build_custom_row(QWidget* panel);
    void build_menu();
    void set_tab_chain();
    void wire_live_choices();
    void install_settings_handlers();

    void _drain_ui_queue();
    void _log_print_ui(const std::string& line);
    void _run_asr_worker(JobInputs job);
    void _finish_asr_ui();
    void _on_txt_override_changed();
    std::vector<std::string> _add_media_paths(const std::vector<std::string>& paths);
    void _refresh_drop_zone_display();
    void set_count_label(std::size_t n);
    void show_entry(const std::string& path);
    void end_file(std::size_t index, EntryStatus status);
    void begin_work_list(const std::vector<std::string>& job_paths);
    void end_work_list();
    void update_batch_label();
    void open_with_desktop(const std::string& path);
    void set_out_dir(const std::string& dir);
    std::string model_choice() const;
    CueOptions cue_choices() const;
    JobInputs take_job_inputs() const;
    bool check_txt_override();
    bool check_credentials();

    std::shared_ptr<Dialogs> m_dialogs;
    ProviderFactory m_factory;
    std::shared_ptr<JobShared> m_shared;
    std::thread::id m_ui_main_thread;
    std::vector<std::string> m_media_paths;
    QTimer* m_drain_timer = nullptr;

    // The work list: the running job's own list, and what each entry has
    // reached, by path.
    std::vector<std::string> m_job_paths;
    std::map<std::string, EntryStatus> m_entry_status;
    std::optional<std::size_t> m_current_file;
    std::string m_last_result_dir;
    BatchProgress m_batch;
    QTimer* m_batch_tick = nullptr;
    bool m_busy = false;
    int m_pb_value = 0; // the bar's value and maximum, kept while it is busy
    int m_pb_maximum = 100;
    // The controls in the order they are seen, for Tab; the options frame
    // has an order for each of its arrangements.
    std::vector<QWidget*> m_chain_before_options;
    std::vector<QWidget*> m_options_chain_usual;
    std::vector<QWidget*> m_options_chain_narrow;
    std::vector<QWidget*> m_chain_after_options;

    QLabel* m_lbl_media = nullptr;
    WorkList* m_drop_zone = nullptr;
    ReflowFrame* m_options_frame = nullptr;
    QCheckBox* m_chk_clear_on_drop = nullptr;
    QLineEdit* m_ent_outdir = nullptr;
    ReadOnlyCombo* m_cmb_provider = nullptr;
    ReadOnlyCombo* m_cmb_model = nullptr;
    ReadOnlyCombo* m_cmb_lang = nullptr;
    ReadOnlyCombo* m_cmb_fmt = nullptr;
    ReadOnlyCombo* m_cmb_max_chars = nullptr;
    QCheckBox* m_chk_strip_punct = nullptr;
    QCheckBox* m_chk_skip_existing = nullptr;
    QCheckBox* m_chk_txt_override = nullptr;
    QLineEdit* m_ent_txt_path = nullptr;
    QWidget* m_custom_row = nullptr;
    QLineEdit* m_ent_custom = nullptr;
    QPushButton* m_btn_start = nullptr;
    QPushButton* m_btn_stop = nullptr;
    QPushButton* m_btn_open_outdir = nullptr;
    QProgressBar* m_pb = nullptr;
    ElidedLabel* m_lbl_status = nullptr;
    ElidedLabel* m_lbl_batch = nullptr;
    LogView* m_log = nullptr;
    QMenuBar* m_menu_bar = nullptr;
    QMenu* m_settings_menu = nullptr;
};

} // namespace qiravox
