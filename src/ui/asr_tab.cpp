/*
 * Builds the recognition tab and ties its widgets to the settings file and to the state shared
 * with jobs. The constructor loads the settings without secrets, builds the rows, fills in the
 * stored choices and then connects the signals. Edits to the output and transcript choices are
 * copied into m_shared->choices at once, while a change of provider or model is written to the
 * settings file. Settings messages raised on other threads reach the UI thread through
 * m_shared->queue. The two framed groups have a usual and a narrow arrangement of the same
 * widgets, and the Tab order follows the one shown.
 */
#include "ui/asr_tab.h"

#include "jobs/cue_settings.h"
#include "providers/model_catalogue.h"
#include "settings/settings_file.h"
#include "ui/cloud_config_dialog.h"
#include "ui/dialogs.h"
#include "ui/drop_target.h"
#include "ui/elided_label.h"
#include "ui/log_view.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/reflow_frame.h"
#include "ui/work_list.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qiravox {

namespace {

QStringList to_list(std::span<const std::string_view> values) {
    QStringList list;
    // The length is passed along because a string_view need not end in a NUL.
    for (std::string_view v : values)
        list << QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    return list;
}

QLabel* right_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The path entries prefer 48 characters (their stretched cells give them
// that at the window's usual size) and may shrink to this many.
constexpr int PATH_ENTRY_MIN_CHARS = 12;

// Pixel widths of the progress bar; build_button_row switches between them whenever the options
// frame is rearranged.
constexpr int PROGRESS_BAR_WIDTH = 220;
constexpr int PROGRESS_BAR_NARROW_WIDTH = 100;

} // namespace

ASRTab::ASRTab(QWidget* parent, std::shared_ptr<Dialogs> dialogs, ProviderFactory factory)
    : QWidget(parent), m_dialogs(std::move(dialogs)), m_factory(std::move(factory)),
      m_shared(std::make_shared<JobShared>()) {
    // Must be set before install_settings_handlers, which copies the id into the save-error
    // handler.
    m_ui_main_thread = std::this_thread::get_id();
    // Installed before the first load, so that a damaged file found by that load is reported in a
    // box and not on standard error.
    install_settings_handlers();
    // The panel needs no secret, so the start never waits on the keyring.
    const SettingsMap cfg = load_cfg_without_secrets();
    m_drain_timer = new QTimer(this);
    // Single-shot: it fires once, 50 ms after start, and each further drain needs a new start.
    m_drain_timer->setSingleShot(true);
    connect(m_drain_timer, &QTimer::timeout, this, &ASRTab::_drain_ui_queue);
    m_drain_timer->start(50);

    // The build functions fetch this layout through panel->layout() and cast it to QVBoxLayout, so
    // it must exist before they run. Their order is the order of the rows from top to bottom, the
    // custom model row coming below the log.
    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    build_input_frame(this);
    build_options_frame(this);
    // Comes after build_options_frame, because it connects to m_options_frame.
    build_button_row(this);
    m_log = new LogView(this);
    // Each build step appends to the Tab chain as it runs, which places the log between the
    // buttons and the custom model field.
    m_chain_after_options.push_back(m_log);
    auto* log_box = new QHBoxLayout;
    log_box->setContentsMargins(10, 0, 10, 10);
    log_box->addWidget(m_log);
    panel->addLayout(log_box, 1);
    build_custom_row(this);

    // The stored values go in before the signals are connected below; otherwise setChecked would
    // emit toggled and run the change handler for a value that was just read.
    m_cmb_provider->set_value(to_qstring(cfg_str(cfg, "last_provider", "百度云")));
    m_cmb_fmt->set_value(to_qstring(cfg_str(cfg, "last_output_fmt", "TXT(不带时间轴)")));
    m_cmb_lang->set_value(to_qstring(cfg_str(cfg, "last_language", "自动")));
    // The model list has no entries yet. _refresh_models, called below, fills it for the provider
    // and replaces this choice if the provider does not offer it.
    m_cmb_model->set_value(to_qstring(cfg_str(cfg, "last_model", "通用中文")));
    m_chk_txt_override->setChecked(cfg_truth(cfg, "txt_override_enabled"));
    m_ent_txt_path->setText(to_qstring(cfg_str(cfg, "txt_override_path", "")));
    const CueOptions cues = cue_options_from(cfg);
    m_cmb_max_chars->set_value(QString::number(cues.max_chars));
    m_chk_strip_punct->setChecked(cues.strip_punct);
    m_chk_skip_existing->setChecked(cfg_truth(cfg, "skip_existing"));
    wire_live_choices();

    // QComboBox emits activated for a user's choice and not for a change made by code, so the
    // model that _refresh_models sets does not trigger the model handler a second time.
    connect(m_cmb_provider, &QComboBox::activated, this, [this] { _refresh_models(); });
    connect(m_cmb_model, &QComboBox::activated, this, [this] { _toggle_custom_model(); });
    connect(m_chk_txt_override, &QCheckBox::toggled, this, [this] { _on_txt_override_changed(); });
    connect(m_btn_start, &QPushButton::clicked, this, [this] { start_asr(); });
    connect(m_btn_stop, &QPushButton::clicked, this, [this] { stop_now(); });

    // A scroll area receives drops on its viewport, so the list's target is attached there; the
    // two line edits take theirs directly.
    DropTarget::attach(m_drop_zone->viewport(), [this](const auto& items) { on_drop(items); });
    DropTarget::attach(m_ent_outdir, [this](const auto& items) { on_outdir_drop(items); });
    DropTarget::attach(m_ent_txt_path, [this](const auto& items) { on_txt_drop(items); });

    // Run once by hand to fill the model list and to show or hide the custom row for the stored
    // choice. It also writes last_provider and last_model back, so each start saves the settings.
    _refresh_models();
    build_menu();
    // Called last, when every build step has added its widgets to the chain.
    set_tab_chain();
}

// The handlers are process-wide and hold a bare pointer to this tab, so they are removed before
// its members are destroyed.
ASRTab::~ASRTab() {
    set_save_error_handler(nullptr);
    set_damaged_file_handler(nullptr);
}

void ASRTab::install_settings_handlers() {
    // The shared state is captured by shared_ptr, which keeps the queue alive for as long as the
    // handler exists; the tab itself is a plain pointer.
    set_save_error_handler(
        [shared = m_shared, tab = this, ui_thread = m_ui_main_thread](const std::string& message) {
            auto show = [tab, message] {
                tab->m_dialogs->error(tab->window(), "保存失败", to_qstring(message));
            };
            // A save made on the UI thread shows its box at once, before the save call returns.
            // From any other thread the box is posted, since widgets may be used on the UI thread
            // only.
            if (std::this_thread::get_id() == ui_thread)
                show();
            else
                shared->queue.post(show);
        });
    // Always through the queue: found at the start, the box is shown once the
    // window is up.
    set_damaged_file_handler([shared = m_shared, tab = this](const std::string& message) {
        shared->queue.post([tab, message] {
            tab->m_dialogs->warning(tab->window(), "设置文件已损坏", to_qstring(message));
        });
    });
}

// Usually the output directory's label sits left of its entry; in a narrow
// window it goes on a line of its own above it.
void ASRTab::build_input_frame(QWidget* panel) {
    auto* frame = new ReflowFrame("输入文件（下方列表区支持拖入文件或文件夹）", panel);

    auto* btn_media = new QPushButton("添加文件...", frame);
    auto* btn_folder = new QPushButton("添加文件夹...", frame);
    auto* btn_clear = new QPushButton("清空列表", frame);
    m_chk_clear_on_drop = new QCheckBox("拖入时清空已选", frame);
    m_chk_clear_on_drop->setChecked(true);
    m_lbl_media = new QLabel("未选择", frame);
    m_drop_zone = new WorkList(frame);
    connect(m_drop_zone, &WorkList::remove_requested, this,
            [this](const QList<int>& rows) { remove_media_rows(rows); });
    connect(m_drop_zone, &WorkList::open_requested, this,
            [this](const QString& path) { open_with_desktop(to_utf8(path)); });
    QLabel* lbl_outdir = right_label("输出目录（默认随新导入自动切到源文件所在目录）", frame);
    m_ent_outdir = new QLineEdit(frame);
    m_ent_outdir->setMinimumWidth(char_width(m_ent_outdir, PATH_ENTRY_MIN_CHARS));
    auto* btn_outdir = new QPushButton("选择...", frame);
    // Listed in the order seen on screen. Both arrangements of this frame keep that order, so one
    // chain serves for both, unlike in the options frame.
    m_chain_before_options.insert(m_chain_before_options.end(),
                                  {btn_media, btn_folder, btn_clear, m_chk_clear_on_drop,
                                   m_drop_zone, m_ent_outdir, btn_outdir});

    // Rows 0 and 1 are the same in both arrangements; the output directory's cells, from row 2 on,
    // are what differs.
    auto common = [=, this](QGridLayout& grid) {
        grid.addWidget(btn_media, 0, 0, Qt::AlignLeft);
        grid.addWidget(btn_folder, 0, 1, Qt::AlignLeft);
        grid.addWidget(btn_clear, 0, 2, Qt::AlignLeft);
        grid.addWidget(m_chk_clear_on_drop, 0, 3, Qt::AlignLeft);
        grid.addWidget(m_lbl_media, 0, 4, Qt::AlignLeft);
        grid.addWidget(m_drop_zone, 1, 0, 1, 5);
        // Spare height goes to the list in row 1 and spare width to column 1, which the output
        // directory's entry covers in both arrangements.
        grid.setRowStretch(1, 1);
        grid.setColumnStretch(1, 1);
    };
    // The local widget pointers are captured by value, so the lambdas remain usable after this
    // function has returned.
    frame->set_arrangements(
        [=, this](QGridLayout& grid) {
            common(grid);
            // One label serves both arrangements, so each sets the alignment again; otherwise the
            // label would keep that of the arrangement shown before.
            lbl_outdir->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid.addWidget(lbl_outdir, 2, 0);
            grid.addWidget(m_ent_outdir, 2, 1, 1, 3);
            grid.addWidget(btn_outdir, 2, 4, Qt::AlignLeft);
        },
        [=, this](QGridLayout& grid) {
            common(grid);
            lbl_outdir->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The label takes all five columns of row 2, and the entry moves to row 3, where it
            // gains column 0 as well.
            grid.addWidget(lbl_outdir, 2, 0, 1, 5);
            grid.addWidget(m_ent_outdir, 3, 0, 1, 4);
            grid.addWidget(btn_outdir, 3, 4, Qt::AlignLeft);
        });

    connect(btn_media, &QPushButton::clicked, this, [this] { pick_media(); });
    connect(btn_folder, &QPushButton::clicked, this, [this] { pick_folder(); });
    connect(btn_clear, &QPushButton::clicked, this, [this] { clear_media(); });
    connect(btn_outdir, &QPushButton::clicked, this, [this] { pick_outdir(); });

    auto* box = new QHBoxLayout;
    box->setContentsMargins(10, 8, 10, 8);
    box->addWidget(frame);
    static_cast<QVBoxLayout*>(panel->layout())->addLayout(box);
}

// Usually one row of the four lists, then the transcript row, then the
// skip check box and the cue options. In a narrow window the export format
// starts the row of the skip and cue options, which comes before the
// transcript row, and the transcript path follows its check box in one
// stretch.
void ASRTab::build_options_frame(QWidget* panel) {
    // Kept as a member because the progress bar, the Tab chain and _refresh_models all depend on
    // this frame's width or arrangement.
    m_options_frame = new ReflowFrame("识别参数", panel);
    ReflowFrame* frame = m_options_frame;

    m_cmb_provider = new ReadOnlyCombo(14, frame);
    m_cmb_provider->set_values(to_list(PROVIDERS));
    // Gets no entries here: they depend on the provider, and _refresh_models sets them.
    m_cmb_model = new ReadOnlyCombo(16, frame);
    m_cmb_lang = new ReadOnlyCombo(12, frame);
    m_cmb_lang->set_values(to_list(LANGUAGES));
    m_cmb_fmt = new ReadOnlyCombo(14, frame);
    m_cmb_fmt->set_values(to_list(EXPORT_FORMATS));
    // The arrangements address these pairs by index; index 3, the export format, is the one that
    // changes rows in a narrow window.
    const std::array<std::pair<QLabel*, ReadOnlyCombo*>, 4> pairs = {{
        {right_label("云厂商", frame), m_cmb_provider},
        {right_label("模型", frame), m_cmb_model},
        {right_label("语言", frame), m_cmb_lang},
        {right_label("导出格式", frame), m_cmb_fmt},
    }};

    m_chk_txt_override = new QCheckBox("使用TXT生成SRT（仅豆包）", frame);
    QLabel* lbl_txt = right_label("TXT文件", frame);
    m_ent_txt_path = new QLineEdit(frame);
    m_ent_txt_path->setMinimumWidth(char_width(m_ent_txt_path, PATH_ENTRY_MIN_CHARS));
    auto* btn_txt = new QPushButton("选择TXT...", frame);
    connect(btn_txt, &QPushButton::clicked, this, [this] { pick_txt_file(); });

    m_chk_strip_punct = new QCheckBox("去除句末标点", frame);
    QLabel* lbl_max_chars = right_label("每条字幕最多字数", frame);
    m_cmb_max_chars = new ReadOnlyCombo(5, frame);
    QStringList max_chars;
    for (int n : MAX_CHARS_CHOICES)
        max_chars << QString::number(n);
    m_cmb_max_chars->set_values(max_chars);
    m_chk_skip_existing = new QCheckBox("跳过已完成的文件", frame);
    m_chk_skip_existing->setToolTip("结果文件已存在且比源文件新时跳过该文件（部分结果不算完成）");

    frame->set_arrangements(
        [=, this](QGridLayout& grid) {
            // Pair i takes columns 2i and 2i + 1, so i = 3 lands in columns 6 and 7 and the grid
            // has eight columns. The transcript row below fits the same grid: its entry covers
            // columns 3 to 6 and its button sits in 7.
            for (int i = 0; i < 4; ++i) {
                grid.addWidget(pairs[i].first, 0, 2 * i);
                grid.addWidget(pairs[i].second, 0, 2 * i + 1, Qt::AlignLeft);
            }
            grid.addWidget(m_chk_txt_override, 1, 0, 1, 2, Qt::AlignLeft);
            grid.addWidget(lbl_txt, 1, 2);
            grid.addWidget(m_ent_txt_path, 1, 3, 1, 4);
            grid.addWidget(btn_txt, 1, 7, Qt::AlignLeft);
            grid.addWidget(m_chk_skip_existing, 2, 0, 1, 2, Qt::AlignLeft);
            // Right-aligned in columns 4 and 5, so that it stands next to the character limit's
            // label in column 6.
            grid.addWidget(m_chk_strip_punct, 2, 4, 1, 2, Qt::AlignRight);
            grid.addWidget(lbl_max_chars, 2, 6);
            grid.addWidget(m_cmb_max_chars, 2, 7, Qt::AlignLeft);
        },
        [=, this](QGridLayout& grid) {
            // Three pairs leave a grid of six columns. In the rows below, columns 0 and 1 hold the
            // leading control and the nested rows span columns 2 to 5.
            for (int i = 0; i < 3; ++i) {
                grid.addWidget(pairs[i].first, 0, 2 * i);
                grid.addWidget(pairs[i].second, 0, 2 * i + 1, Qt::AlignLeft);
            }
            grid.addWidget(pairs[3].first, 1, 0);
            grid.addWidget(pairs[3].second, 1, 1, Qt::AlignLeft);
            // A nested row packs its controls at their own widths, independent of the columns that
            // the lists above set. It is created each time the arrangement is applied, and
            // addLayout hands it to the grid.
            auto* cues = new QHBoxLayout;
            cues->setSpacing(6);
            cues->addWidget(m_chk_skip_existing);
            cues->addWidget(m_chk_strip_punct);
            cues->addWidget(lbl_max_chars);
            cues->addWidget(m_cmb_max_chars);
            cues->addStretch(1);
            grid.addLayout(cues, 1, 2, 1, 4);
            grid.addWidget(m_chk_txt_override, 2, 0, 1, 2, Qt::AlignLeft);
            auto* txt = new QHBoxLayout;
            txt->setSpacing(6);
            txt->addWidget(lbl_txt);
            // The stretch gives the path entry the row's spare width, while its label and button
            // keep their own size.
            txt->addWidget(m_ent_txt_path, 1);
            txt->addWidget(btn_txt);
            grid.addLayout(txt, 2, 2, 1, 4);
        });
    // Tab follows the rows of the arrangement shown.
    const std::vector<QWidget*> lists = {m_cmb_provider, m_cmb_model, m_cmb_lang, m_cmb_fmt};
    // Both chains hold the same widgets. The usual one visits the transcript controls before the
    // skip and cue options, the narrow one after them, and set_tab_chain picks between the two.
    m_options_chain_usual = lists;
    m_options_chain_usual.insert(m_options_chain_usual.end(),
                                 {m_chk_txt_override, m_ent_txt_path, btn_txt, m_chk_skip_existing,
                                  m_chk_strip_punct, m_cmb_max_chars});
    m_options_chain_narrow = lists;
    m_options_chain_narrow.insert(m_options_chain_narrow.end(),
                                  {m_chk_skip_existing, m_chk_strip_punct, m_cmb_max_chars,
                                   m_chk_txt_override, m_ent_txt_path, btn_txt});
    // A rearrangement changes the order on screen, so the Tab order has to be linked anew each
    // time.
    connect(frame, &ReflowFrame::arranged, this, [this] { set_tab_chain(); });

    auto* box = new QHBoxLayout;
    box->setContentsMargins(10, 0, 10, 8);
    box->addWidget(frame);
    static_cast<QVBoxLayout*>(panel->layout())->addLayout(box);
}

void ASRTab::build_button_row(QWidget* panel) {
    m_btn_start = new QPushButton("开始识别", panel);
    m_btn_stop = new QPushButton("停止", panel);
    m_btn_stop->setEnabled(false);
    m_pb = new QProgressBar(panel);
    m_pb->setFixedWidth(PROGRESS_BAR_WIDTH);
    // In a narrow window the bar gives up width, so that the status line
    // keeps its words.
    connect(m_options_frame, &ReflowFrame::arranged, this, [this](bool narrow) {
        m_pb->setFixedWidth(narrow ? PROGRESS_BAR_NARROW_WIDTH : PROGRESS_BAR_WIDTH);
    });
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    m_pb->setTextVisible(false);
    m_lbl_status = new ElidedLabel("就绪", panel);
    m_lbl_batch = new ElidedLabel(QString(), panel);
    m_lbl_batch->hide();
    // Shown once a job has ended.
    m_btn_open_outdir = new QPushButton("打开输出目录", panel);
    m_btn_open_outdir->hide();
    connect(m_btn_open_outdir, &QPushButton::clicked, this, [this] { open_output_dir(); });
    // Only set up here: once started, it refreshes the batch label every second.
    m_batch_tick = new QTimer(this);
    m_batch_tick->setInterval(1000);
    connect(m_batch_tick, &QTimer::timeout, this, [this] { update_batch_label(); });
    // The hidden button can stay in the chain, as Tab passes over widgets that are not visible;
    // the same holds for the custom model field.
    m_chain_after_options.insert(m_chain_after_options.end(),
                                 {m_btn_start, m_btn_stop, m_btn_open_outdir});

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 8);
    row->setSpacing(6);
    row->addWidget(m_btn_start);
    row->addWidget(m_btn_stop);
    row->addSpacing(4);
    row->addWidget(m_pb);
    row->addSpacing(10);
    // The stretch gives the status line the row's spare width and pushes the batch label and the
    // button to the right edge.
    row->addWidget(m_lbl_status, 1);
    row->addWidget(m_lbl_batch);
    row->addWidget(m_btn_open_outdir);
    static_cast<QVBoxLayout*>(panel->layout())->addLayout(row);
}

void ASRTab::build_custom_row(QWidget* panel) {
    m_custom_row = new QWidget(panel);
    auto* row = new QHBoxLayout(m_custom_row);
    row->setContentsMargins(10, 0, 10, 6);
    row->setSpacing(6);
    row->addWidget(new QLabel("自定义模型ID", m_custom_row));
    m_ent_custom = new QLineEdit(m_custom_row);
    m_ent_custom->setFixedWidth(char_width(m_ent_custom, 28) + 8);
    row->addWidget(m_ent_custom);
    m_chain_after_options.push_back(m_ent_custom);
    row->addStretch(1);
    // _toggle_custom_model shows the row when the custom entry is chosen in the model list.
    m_custom_row->hide();
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(m_custom_row);
}

void ASRTab::build_menu() {
    m_menu_bar = new QMenuBar(this);
    m_settings_menu = m_menu_bar->addMenu("设置");
    m_settings_menu->setTearOffEnabled(false);
    m_settings_menu->addAction("云配置…", this, [this] { open_cloud_config(); });
    m_settings_menu->addAction("尝试用阿里 AK/SK 获取 Token", this,
                               [this] { try_fetch_ali_token(); });
    m_settings_menu->addAction("打开日志目录", this, [this] { open_log_dir(); });
    // window() is the top-level widget at this moment, inside the constructor, so the parent given
    // to the tab must already belong to the main window for the menu to appear there. Under any
    // other top-level widget the cast gives null, and the bar is hidden instead of lying over the
    // tab.
    if (auto* main_window = qobject_cast<QMainWindow*>(window()))
        main_window->setMenuBar(m_menu_bar);
    else
        m_menu_bar->hide();
}

// Tab moves through the controls in the order they are seen, top to
// bottom and left to right.
void ASRTab::set_tab_chain() {
    if (m_chain_after_options.empty())
        return; // still being built
    std::vector<QWidget*> chain = m_chain_before_options;
    const auto& options =
        m_options_frame->is_narrow() ? m_options_chain_narrow : m_options_chain_usual;
    chain.insert(chain.end(), options.begin(), options.end());
    chain.insert(chain.end(), m_chain_after_options.begin(), m_chain_after_options.end());
    // setTabOrder places its second widget right behind its first, so the pairs must run from
    // front to back: for A, B, C the calls are A-B and then B-C.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Copies the current values first, because the signals report only later changes; without that, a
// choice nobody edits would never reach the shared state. After that each edit is passed on at
// once, as UTF-8.
void ASRTab::wire_live_choices() {
    LiveChoices& choices = m_shared->choices;
    choices.set_out_dir(to_utf8(m_ent_outdir->text()));
    choices.set_output_fmt(to_utf8(m_cmb_fmt->value()));
    choices.set_use_txt_override(m_chk_txt_override->isChecked());
    choices.set_txt_path(to_utf8(m_ent_txt_path->text()));
    connect(m_ent_outdir, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_shared->choices.set_out_dir(to_utf8(t)); });
    connect(m_cmb_fmt, &QComboBox::editTextChanged, this,
            [this](const QString& t) { m_shared->choices.set_output_fmt(to_utf8(t)); });
    connect(m_chk_txt_override, &QCheckBox::toggled, this,
            [this](bool on) { m_shared->choices.set_use_txt_override(on); });
    connect(m_ent_txt_path, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_shared->choices.set_txt_path(to_utf8(t)); });
}

std::string ASRTab::model_choice() const {
    return to_utf8(m_cmb_model->value());
}

CueOptions ASRTab::cue_choices() const {
    // Text that parse_max_chars cannot read becomes 0, the same number as the default of
    // subtitle_max_chars.
    return {.max_chars = parse_max_chars(to_utf8(m_cmb_max_chars->value())).value_or(0),
            .strip_punct = m_chk_strip_punct->isChecked()};
}

void ASRTab::_refresh_models() {
    const std::string provider = to_utf8(m_cmb_provider->value());
    const QStringList models = to_list(models_for_provider(provider));
    m_cmb_model->set_values(models);
    // Keeps the chosen model when the new provider offers it too, and otherwise takes the first
    // entry. first() requires a list that is not empty, so models_for_provider has to return at
    // least one entry for the provider shown.
    if (!models.contains(m_cmb_model->value()))
        m_cmb_model->set_value(models.first());
    // The new entries may need a different width, so the frame measures its arrangements again.
    m_options_frame->remeasure();
    _toggle_custom_model();
    // Read after the list has been corrected, so what is saved is the model now shown and not the
    // one left over from the previous provider.
    const std::string model = model_choice();
    // Only these two members are assigned; update_cfg holds the settings lock from load to save,
    // so changes that other threads make to other keys are kept.
    update_cfg([&](SettingsMap& cfg) {
        cfg["last_provider"] = provider;
        cfg["last_model"] = model;
    });
}

void ASRTab::_toggle_custom_model() {
    const std::string model = model_choice();
    m_custom_row->setVisible(model == CUSTOM_MODEL_ENTRY);
    // Saves the list entry, which may be CUSTOM_MODEL_ENTRY itself; the ID typed in m_ent_custom
    // is not stored here.
    update_cfg([&](SettingsMap& cfg) { cfg["last_model"] = model; });
}

// The credential store may wait on its unlock prompt: it is asked off the UI
// thread, and the window opens when it has answered.
void ASRTab::open_cloud_config() {
    // Unlike the constructor's load, this one needs the secrets. The snapshot also names the keys
    // whose stored value could not be read, and the dialog receives both.
    run_off_ui_thread(
        this, [] { return load_cfg_snapshot(); },
        [this](SettingsSnapshot snapshot) {
            // An exception from the dialog's constructor is turned into a box here, because Qt
            // does not support exceptions that pass through its event loop.
            try {
                new CloudConfigDialog(window(), std::move(snapshot), m_dialogs);
            } catch (const std::exception& e) {
                m_dialogs->error(window(), "打开失败", QString::fromUtf8(e.what()));
            }
        });
}

} // namespace qiravox
