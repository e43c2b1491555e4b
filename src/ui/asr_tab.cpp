/*
 * Builds the job panel and joins its parts: input list, option rows, job control and log, stacked
 * in one column and connected by signals. A JobShared made before them is their common ground: job
 * control works on it, its queue carries messages from other threads to the UI thread, and its
 * choices follow every edit of the output folder, the format and the TXT override. The settings
 * handlers must be installed before any settings are read, and the menu built before the final tab
 * chain. The configuration window opens only after its settings were read off the UI thread.
 */
#include "ui/asr_tab.h"

#include "settings/settings_file.h"
#include "subtitles/export_formats.h"
#include "ui/cloud_config_dialog.h"
#include "ui/desktop_open.h"
#include "ui/dialogs.h"
#include "ui/input_habits.h"
#include "ui/keys_hint.h"
#include "ui/log_view.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qiravox {

ASRTab::ASRTab(QWidget* parent, std::shared_ptr<Dialogs> dialogs, ProviderFactory factory)
    : QWidget(parent), m_dialogs(std::move(dialogs)) {
    // Made before the widgets because the settings handlers need its queue, and the load below may
    // already have something to report.
    const auto shared = std::make_shared<JobShared>();
    install_settings_handlers(shared);
    tell_if_settings_unreadable(shared);
    // The panel needs no secret, so the start never waits on the keyring.
    const SettingsMap cfg = load_cfg_without_secrets();
    // Logging goes through m_control, which is still null here: the lambda may only be called once
    // JobControl exists.
    auto log = [this](const std::string& line) { log_print(line); };
    m_inputs = new InputList(this, m_dialogs, log);
    m_options = new OptionRows(this, m_dialogs, log, cfg);
    m_log = new LogView(this);
    // Created last of the four, since it is handed the other three.
    m_control =
        new JobControl(this, shared, m_dialogs, std::move(factory), m_inputs, m_options, m_log);

    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addWidget(m_inputs);
    panel->addWidget(m_options);
    panel->addWidget(m_control);
    auto* log_box = new QHBoxLayout;
    log_box->setContentsMargins(10, 0, 10, 10);
    log_box->addWidget(m_log);
    // Stretch 1 gives the log all spare height; the parts above keep their own.
    panel->addLayout(log_box, 1);

    wire_live_choices();
    connect(m_inputs, &InputList::list_changed, m_control, &JobControl::list_changed);
    connect(m_inputs, &InputList::retry_requested, m_control, &JobControl::retry_failed);
    add_shortcuts();
    enter_presses_buttons(this);
    // A new arrangement of the option rows changes the visual order, so the tab chain is rebuilt
    // with it.
    connect(m_options, &OptionRows::arranged, this, [this](bool narrow) {
        m_control->set_narrow(narrow);
        set_tab_chain();
    });
    connect(m_options->keys_hint(), &KeysHint::open_requested, this,
            [this] { open_cloud_config(); });
    m_options->_refresh_models();
    // Sets m_menu_bar, which set_tab_chain takes as the sign that the panel is complete; called
    // earlier, that method does nothing.
    build_menu();
    set_tab_chain();
}

// Both handlers hold a bare pointer to this panel, so they are removed before it goes; a later
// save would otherwise call into a destroyed object.
ASRTab::~ASRTab() {
    set_save_error_handler(nullptr);
    set_damaged_file_handler(nullptr);
}

void ASRTab::install_settings_handlers(const std::shared_ptr<JobShared>& shared) {
    // The handler shares ownership of the JobShared, so the queue exists as long as the handler
    // does. The thread id is taken now, at installation, which happens on the UI thread.
    set_save_error_handler(
        [shared, tab = this, ui_thread = std::this_thread::get_id()](const std::string& message) {
            auto show = [tab, message] {
                tab->m_dialogs->error(tab->window(), "保存失败", to_qstring(message));
            };
            // A save on the UI thread reports at once; from a helper thread the box must be
            // posted, because widgets may only be touched on the UI thread.
            if (std::this_thread::get_id() == ui_thread)
                show();
            else
                shared->queue.post(show);
        });
    // Always through the queue: found at the start, the box is shown once the
    // window is up.
    // The copy lies beside the settings file.
    set_damaged_file_handler([shared, tab = this](const std::string& message) {
        shared->queue.post([tab, message, folder = settings_path().parent_path()] {
            if (tab->m_dialogs->ask(tab->window(), "设置文件已损坏", to_qstring(message),
                                    "打开所在文件夹", "关闭")) {
                std::error_code ec;
                // A bare file name has an empty parent path, which stands for the current
                // directory; any other folder is made absolute before it goes to the desktop.
                const std::filesystem::path where = folder.empty()
                                                        ? std::filesystem::current_path(ec)
                                                        : std::filesystem::absolute(folder, ec);
                open_with_desktop(tab->window(), *tab->m_dialogs, utf8_of(where));
            }
        });
    });
}

// Through the queue, so that the box comes once the window is up.
void ASRTab::tell_if_settings_unreadable(const std::shared_ptr<JobShared>& shared) {
    const std::optional<std::string> problem = settings_file_problem();
    if (!problem)
        return;
    shared->queue.post([tab = this, text = *problem + "\n程序按默认设置运行，不会覆盖该文件。"] {
        tab->m_dialogs->error(tab->window(), "设置文件无法读取", to_qstring(text));
    });
}

void ASRTab::build_menu() {
    m_menu_bar = new QMenuBar(this);
    m_settings_menu = m_menu_bar->addMenu("设置");
    m_settings_menu->setTearOffEnabled(false);
    m_settings_menu->addAction("云配置…", this, [this] { open_cloud_config(); });
    m_settings_menu->addAction("尝试用阿里 AK/SK 获取 Token", this,
                               [this] { try_fetch_ali_token(); });
    m_settings_menu->addAction("打开日志目录", this, [this] { open_log_dir(); });
    // Looks at the top-level window at this moment, so the panel must already sit in its main
    // window when constructed. Otherwise the bar is hidden and the menu stays reachable through
    // settings_menu().
    if (auto* main_window = qobject_cast<QMainWindow*>(window()))
        main_window->setMenuBar(m_menu_bar);
    else
        m_menu_bar->hide();
}

// Ctrl+Enter starts, Esc stops a running job, Ctrl+O adds files.
void ASRTab::add_shortcuts() {
    auto* start = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // Qt reports the keypad's Enter as a key of its own, so it needs a second shortcut.
    auto* start_keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    auto* add = new QShortcut(QKeySequence::Open, this);
    for (QShortcut* s : {start, start_keypad, stop, add})
        s->setContext(Qt::WindowShortcut);
    // Off until running_changed turns it on with a job, so that Esc is not taken from other uses
    // while nothing runs.
    stop->setEnabled(false);
    connect(start, &QShortcut::activated, this, [this] {
        if (!m_control->running())
            start_asr();
    });
    connect(start_keypad, &QShortcut::activated, this, [this] {
        if (!m_control->running())
            start_asr();
    });
    connect(stop, &QShortcut::activated, this, [this] {
        if (btn_stop()->isEnabled())
            stop_now();
    });
    connect(add, &QShortcut::activated, this, [this] { pick_media(); });
    connect(m_control, &JobControl::running_changed, stop, &QShortcut::setEnabled);
}

// Tab moves through the controls in the order they are seen, top to
// bottom and left to right.
void ASRTab::set_tab_chain() {
    if (!m_menu_bar)
        return; // still being built
    std::vector<QWidget*> chain = m_inputs->tab_chain();
    for (QWidget* part : m_options->tab_chain())
        chain.push_back(part);
    for (QWidget* part : m_control->tab_chain())
        chain.push_back(part);
    chain.push_back(m_log);
    // Each call places the second widget right after the first, so a chain A, B, C is linked as
    // A-B, then B-C.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void ASRTab::wire_live_choices() {
    LiveChoices& choices = m_control->shared()->choices;
    // The signals below report changes only, so the values already in the widgets are copied
    // first; a job started without any edit would otherwise miss them.
    choices.set_out_dir(to_utf8(ent_outdir()->text()));
    choices.set_output_fmt(to_utf8(cmb_fmt()->value()));
    choices.set_use_txt_override(chk_txt_override()->isChecked());
    choices.set_txt_path(to_utf8(ent_txt_path()->text()));
    auto* live = &choices;
    connect(ent_outdir(), &QLineEdit::textChanged, this,
            [live](const QString& t) { live->set_out_dir(to_utf8(t)); });
    connect(cmb_fmt(), &QComboBox::editTextChanged, this,
            [live](const QString& t) { live->set_output_fmt(to_utf8(t)); });
    connect(chk_txt_override(), &QCheckBox::toggled, this,
            [live](bool on) { live->set_use_txt_override(on); });
    connect(ent_txt_path(), &QLineEdit::textChanged, this,
            [live](const QString& t) { live->set_txt_path(to_utf8(t)); });
}

// The credential store may wait on its unlock prompt: it is asked off the UI
// thread, and the window opens when it has answered. Once it has saved, the
// line on missing keys looks again.
void ASRTab::open_cloud_config() {
    run_off_ui_thread(
        this, [] { return load_cfg_snapshot(); },
        [this](SettingsSnapshot snapshot) {
            try {
                // The dialog shows itself and is deleted when it closes, so the pointer is needed
                // only to connect to it.
                auto* dialog = new CloudConfigDialog(window(), std::move(snapshot), m_dialogs,
                                                     cmb_provider()->value());
                connect(dialog, &CloudConfigDialog::saved, this,
                        [this] { keys_hint()->check(cmb_provider()->value()); });
            } catch (const std::exception& e) {
                m_dialogs->error(window(), "打开失败", QString::fromUtf8(e.what()));
            }
        });
}

void ASRTab::open_log_dir() {
    const std::filesystem::path dir = job_logs_dir();
    std::error_code ec;
    // Creates the folder if it is not there yet, so that there is something to open before the
    // first log is written.
    std::filesystem::create_directories(dir, ec);
    open_with_desktop(window(), *m_dialogs, utf8_of(dir));
}

} // namespace qiravox
