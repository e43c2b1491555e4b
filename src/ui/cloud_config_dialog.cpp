/*
 * Shows the cloud settings in a window that works on a snapshot and writes changes back on save.
 * The constructor fills the widgets from the snapshot; edited_values turns them back into a map,
 * which serves the check for unsaved changes, the connection tests and the save alike. A stored
 * secret is never put in its field: its key enters that map only when it is typed anew or cleared,
 * and a missing key means it stays as it is. Saving merges the map into the settings off the UI
 * thread, and on_saved then closes the window or leaves it open for another try.
 */
#include "ui/cloud_config_dialog.h"

#include "common/text_util.h"
#include "providers/doubao/doubao_settings.h"
#include "settings/settings_keys.h"
#include "ui/connection_test_row.h"
#include "ui/dialogs.h"
#include "ui/input_habits.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>

namespace qiravox {

namespace {

// Masked entries echo every character as "*".
class AsteriskEchoStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // Qt asks the style for the mask character and takes it as a character code; all other
        // hints go to the base style.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStringList to_list(const auto& values) {
    QStringList list;
    // The explicit std::string lets the same helper take arrays of string views, C strings or
    // strings.
    for (const auto& v : values)
        list << to_qstring(std::string(v));
    return list;
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The job panel's last choices: the window does not edit them, so a save
// keeps what the file holds and only fills in an absent one.
constexpr std::array CARRIED_KEYS = {"last_provider", "last_output_fmt",      "last_language",
                                     "last_model",    "txt_override_enabled", "txt_override_path"};

// The read-modify-write of the window's save: the keys it edits take the
// edited values; everything else keeps its value and place.
void apply_window_edits(SettingsMap& cfg, const SettingsMap& edits) {
    // A secret that was neither typed nor cleared has no key in the edits, so this loop leaves the
    // stored one alone.
    for (const auto& [key, value] : edits.items())
        cfg[key] = value;
    // The test is for presence, not for content: a key that is there with an empty value keeps it.
    for (const std::string key : CARRIED_KEYS) {
        if (!cfg.contains(key))
            cfg[key] = key == "txt_override_enabled" ? SettingsMap(false)
                                                     : SettingsMap(setting_default(key));
    }
}

// What the helper thread hands back to the UI thread. The result starts as failed, so an
// exception, which leaves it untouched, takes the path that keeps the window open.
struct SaveOutcome {
    SaveResult result = SaveResult::failed;
    std::string error;
};

} // namespace

CloudConfigDialog::CloudConfigDialog(QWidget* parent, SettingsSnapshot snapshot,
                                     std::shared_ptr<Dialogs> dialogs, const QString& provider)
    : QDialog(parent), m_snapshot(std::move(snapshot)), m_dialogs(std::move(dialogs)) {
    // The window deletes itself on closing; whoever creates it must not delete it or keep the
    // pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("云配置（保存后自动隐藏密钥）");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the window to its layout's size hint: the user cannot resize it, and it follows when
    // the content grows or the tabs get a height limit.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    add_parallel_row(layout);
    m_tabs = new QTabWidget(this);
    auto* tab_box = new QVBoxLayout;
    tab_box->setContentsMargins(10, 10, 10, 10);
    tab_box->addWidget(m_tabs);
    layout->addLayout(tab_box);

    QWidget* baidu = add_tab("百度云");
    _row(baidu, "AppID", "baidu_appid", 0, false);
    _row(baidu, "API Key（保存后隐藏）", "baidu_apikey", 1, true);
    _row(baidu, "Secret Key（保存后隐藏）", "baidu_secret", 2, true);
    QLineEdit* lm_id = _row(baidu, "自训练模型 ID（lm_id）", "baidu_lm_id", 3, false);
    // Allows digits with blanks around them, and an empty field. A pasted " 123 " is therefore
    // accepted, and trimmed() takes the blanks off when the value is read.
    lm_id->setValidator(new QRegularExpressionValidator(QRegularExpression("\\s*\\d*\\s*"), lm_id));
    lm_id->setToolTip("百度自训练平台上线的模型 ID（整数）；留空则不使用");
    add_test_row(baidu, 4);

    QWidget* tencent = add_tab("腾讯云");
    _row(tencent, "SecretId", "tencent_secretid", 0, false);
    _row(tencent, "SecretKey（保存后隐藏）", "tencent_secretkey", 1, true);
    _row(tencent, "Region", "tencent_region", 2, false, "ap-beijing");
    _row(tencent, "热词表 ID（HotwordId）", "tencent_hotword_id", 3, false);
    hotwords_row(tencent, 4);
    add_test_row(tencent, 5);

    QWidget* aliyun = add_tab("阿里云");
    _row(aliyun, "AccessKeyId", "aliyun_access_key_id", 0, false);
    _row(aliyun, "AccessKeySecret（保存后隐藏）", "aliyun_access_key_secret", 1, true);
    _row(aliyun, "Region", "aliyun_region", 2, false, "cn-shanghai");
    _row(aliyun, "AppKey（NLS）", "aliyun_appkey", 3, false);
    _row(aliyun, "Token（保存后隐藏）", "aliyun_token", 4, true);
    _row(aliyun, "热词表 ID（vocabulary_id）", "aliyun_vocabulary_id", 5, false);
    _row(aliyun, "自学习模型 ID（customization_id）", "aliyun_customization_id", 6, false);
    add_test_row(aliyun, 7);

    QWidget* doubao = add_tab("豆包语音");
    _row(doubao, "APP ID", "doubao_app_id", 0, false);
    _row(doubao, "Access Token（保存后隐藏）", "doubao_access_token", 1, true);
    _row(doubao, "API Key（新版控制台）", "doubao_api_key", 2, true);
    // Normalised first, because both the list of resource presets and the normalised resource id
    // below depend on the mode.
    const std::string mode =
        norm_doubao_service_mode(cfg_str(m_snapshot.cfg, "doubao_service_mode", "极速版"));
    m_doubao_mode_cb =
        _row_combo(doubao, "服务版本", 3, to_list(DOUBAO_SERVICE_MODE_PRESETS), true);
    m_doubao_mode_cb->setCurrentText(to_qstring(mode));
    _doubao_resource_cb =
        _row_combo(doubao, "资源 ID", 4, to_list(get_doubao_resource_presets(mode)), false);
    _doubao_resource_cb->setEditText(to_qstring(
        norm_doubao_resource_id(cfg_str(m_snapshot.cfg, "doubao_resource_id", ""), mode)));
    // activated comes only from a choice by the user, so setting the stored mode above does not
    // run the handler and replace the stored resource id.
    connect(m_doubao_mode_cb, &QComboBox::activated, this,
            [this] { _on_doubao_service_mode_changed(); });
    check_row(doubao, "添加标点", "doubao_enable_punc", 5);
    check_row(doubao, "数字写成阿拉伯数字（一九七零年 → 1970年）", "doubao_enable_itn", 6);
    check_row(doubao, "顺滑（去掉语气词和重复）", "doubao_enable_ddc", 7);
    _row(doubao, "热词表名称（自学习平台）", "doubao_boosting_table_name", 8, false);
    add_test_row(doubao, 9);

    m_store_notice = new QLabel(
        "系统凭据存储不可用：这里填写的密钥只在本次运行中有效，关闭程序后不会保留；要长期保存，"
        "请安装并解锁 GNOME Keyring 或 KWallet 等 Secret Service。",
        this);
    m_store_notice->setWordWrap(true);
    // Shown only when the snapshot lists secrets that the credential store could not deliver.
    m_store_notice->setVisible(!m_snapshot.unreadable_secrets.empty());
    auto* notice_box = new QVBoxLayout;
    notice_box->setContentsMargins(10, 0, 10, 10);
    notice_box->addWidget(m_store_notice);
    layout->addLayout(notice_box);

    // Made in their order on screen, which is their order for Tab.
    m_btn_cancel = new QPushButton("取消", this);
    m_btn_save = new QPushButton("保存", this);
    m_btn_save->setAutoDefault(false);
    m_btn_cancel->setAutoDefault(false);
    // Enter in a field saves; Enter on a focused button presses that one.
    m_btn_save->setDefault(true);
    enter_presses_buttons(this);
    connect(m_btn_save, &QPushButton::clicked, this, [this] { on_save(); });
    connect(m_btn_cancel, &QPushButton::clicked, this, [this] { close(); });
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 0, 10, 10);
    bar->setSpacing(6);
    bar->addStretch(1);
    bar->addWidget(m_btn_cancel);
    bar->addWidget(m_btn_save);
    bar->addSpacing(6);
    layout->addLayout(bar);

    // Without a provider from the caller, the one last used decides which tab is in front.
    open_on_provider(provider.isEmpty() ? to_qstring(cfg_get(m_snapshot.cfg, "last_provider"))
                                        : provider);
    // findChildren sees only widgets that already exist, so these two loops come after all rows
    // have been made.
    for (auto* spin_or_combo : findChildren<QAbstractSpinBox*>())
        wheel_needs_focus(spin_or_combo);
    for (auto* combo : findChildren<QComboBox*>())
        wheel_needs_focus(combo);
    // The baseline for has_changes, taken once every widget is filled. It holds values as the
    // widgets give them back, so a trimmed or normalised setting does not count as a change by the
    // user.
    m_initial = edited_values();
    show();
}

void CloudConfigDialog::showEvent(QShowEvent* event) {
    // The fit follows the base handler because the window's handle, which knows the frame, is
    // normally there only once the window is being shown.
    QDialog::showEvent(event);
    fit_to_screen();
}

// The window keeps its size unless its screen is lower than that with the
// title bar; then the tabs give up height and scroll. A title bar the window
// system has not reported yet is reckoned at two lines of text.
void CloudConfigDialog::fit_to_screen() {
    // A scroll area asks for no more than a few dozen characters of width:
    // the tabs get their content's width, with room for the scroll bar.
    for (QScrollArea* area : m_tab_areas)
        area->setMinimumWidth(area->widget()->sizeHint().width() +
                              area->verticalScrollBar()->sizeHint().width());
    // Applies the new minimum widths before the height is measured.
    adjustSize();
    const QScreen* where = screen();
    if (!where)
        return;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // With text 16 high the reckoned title bar is 32: a reported frame of 0 gives 32, a reported
    // 37 stays 37.
    const int title = std::max(frame.top(), 2 * fontMetrics().height());
    const int room = where->availableGeometry().height() - title - frame.bottom();
    // For example, with 840 available, a title of 32 and a bottom frame of 4, the room is 804. A
    // window that wants 900 has an excess of 96, so tabs that want 600 are limited to 504. They
    // never go below six lines of text, even if the window then remains too high.
    const int excess = sizeHint().height() - room;
    if (excess <= 0)
        return;
    // The tabs scroll within what is left.
    m_tabs->setMaximumHeight(
        std::max(m_tabs->sizeHint().height() - excess, 6 * fontMetrics().height()));
    adjustSize();
    const QRect avail = where->availableGeometry();
    // Moves the window up when its lower edge would leave the screen. With a top limit of 32, a
    // bottom limit of 40 and y at 100, the result is 40. If the window is too high for both
    // limits, the second max lets the top one win, so the title bar stays in reach.
    const int top =
        std::min(std::max(y(), avail.top() + title), avail.bottom() - frame.bottom() - height());
    move(x(), std::max(top, avail.top() + title));
}

void CloudConfigDialog::open_on_provider(const QString& provider) {
    // Compares with the tab titles, so these must equal the provider names; an unknown name leaves
    // the current tab in front.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == provider)
            m_tabs->setCurrentIndex(i);
    }
}

bool CloudConfigDialog::has_changes() const {
    // Typed values are compared with the baseline, so a text that is changed and then restored is
    // no change.
    return !m_cleared.empty() || edited_values() != m_initial;
}

// Esc, 取消 and the close button ask before typed values are dropped.
bool CloudConfigDialog::may_close() {
    // A yes is remembered. QDialog::closeEvent itself calls reject(), which comes back here, and
    // the question must not be put a second time. A finished save sets the flag too, so that its
    // close() asks nothing.
    if (m_may_close || !has_changes() ||
        m_dialogs->ask(this, utf8("放弃更改？"), utf8("云配置有未保存的更改，关闭后将丢失。"),
                       utf8("放弃更改"), utf8("继续编辑")))
        m_may_close = true;
    return m_may_close;
}

void CloudConfigDialog::reject() {
    if (may_close())
        QDialog::reject();
}

void CloudConfigDialog::closeEvent(QCloseEvent* event) {
    // Only an agreed close reaches the base class; ignoring the event keeps the window, and with
    // it everything typed.
    if (may_close())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CloudConfigDialog::add_parallel_row(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 0);
    row->setSpacing(6);
    auto* label = new QLabel("并发请求数", this);
    m_parallel_spin = new QSpinBox(this);
    m_parallel_spin->setRange(MIN_PARALLEL_REQUESTS, MAX_PARALLEL_REQUESTS);
    m_parallel_spin->setValue(max_parallel_requests(m_snapshot.cfg));
    m_parallel_spin->setToolTip("每个文件同时发往云服务的识别请求数（1–16）");
    label->setBuddy(m_parallel_spin);
    row->addWidget(label);
    row->addWidget(m_parallel_spin);
    add_upload_choice(row);
    row->addStretch(1);
    layout->addLayout(row);
}

void CloudConfigDialog::add_upload_choice(QHBoxLayout* row) {
    auto* label = new QLabel("上传音频格式", this);
    m_upload_cb = new QComboBox(this);
    // The item's data is the value that goes into the settings, while its text is only for
    // display; edited_values reads the data.
    m_upload_cb->addItem("压缩（Ogg Opus）", to_qstring(std::string(UPLOAD_COMPRESSED)));
    m_upload_cb->addItem("WAV", to_qstring(std::string(UPLOAD_WAV)));
    // Anything but WAV selects the compressed entry.
    m_upload_cb->setCurrentIndex(upload_audio(m_snapshot.cfg) == UPLOAD_WAV ? 1 : 0);
    m_upload_cb->setToolTip("发往云服务的音频：压缩后的字节约为 WAV 的八分之一，慢速网络上传更快");
    label->setBuddy(m_upload_cb);
    row->addSpacing(12);
    row->addWidget(label);
    row->addWidget(m_upload_cb);
}

QWidget* CloudConfigDialog::add_tab(const QString& title) {
    // Each tab scrolls inside itself when the screen is too low for the
    // window (fit_to_screen).
    auto* area = new QScrollArea(m_tabs);
    area->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order, so that Tab goes from field to field.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    // With no horizontal bar, content that is too wide would be cut off; fit_to_screen therefore
    // gives the area its content's full width.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tab = new QWidget(area);
    area->setWidget(tab);
    m_tab_areas.push_back(area);
    auto* grid = new QGridLayout(tab);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    // The rows in use end at 9 (the test row of 豆包语音). The empty row 10 takes spare height and
    // keeps the others together at the top; a tab with more rows needs this index raised.
    grid->setRowStretch(10, 1);
    m_tabs->addTab(area, title);
    return tab;
}

QLineEdit* CloudConfigDialog::_row(QWidget* tab, const QString& label, const std::string& key,
                                   int row, bool masked, const std::string& def) {
    // The cast is unchecked here and in the other row builders: `tab` must come from add_tab,
    // which gives it a grid layout.
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* lbl = new QLabel(label, tab);
    lbl->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(lbl, row, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* edit = new QLineEdit(tab);
    edit->setFixedWidth(char_width(edit, 38) + 8);
    if (masked) {
        auto* style = new AsteriskEchoStyle;
        // A widget does not take ownership of the style set on it; as a child of the field, the
        // style is deleted with it.
        style->setParent(edit);
        edit->setStyle(style);
        edit->setEchoMode(QLineEdit::Password);
        // The field stays empty even when a secret is stored; only the placeholder shows that
        // there is one.
        const bool stored = !cfg_str(m_snapshot.cfg, key).empty();
        if (stored)
            edit->setPlaceholderText(MASK_PLACEHOLDER);
        const auto& unreadable = m_snapshot.unreadable_secrets;
        add_clear_button(tab, key, row,
                         stored || std::find(unreadable.begin(), unreadable.end(), key) !=
                                       unreadable.end());
    } else {
        edit->setText(to_qstring(cfg_str(m_snapshot.cfg, key, def)));
    }
    grid->addWidget(edit, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The key under which entry(), trimmed() and the clear button find the field.
    m_entries[key] = edit;
    return edit;
}

void CloudConfigDialog::check_row(QWidget* tab, const QString& label, const std::string& key,
                                  int row) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* box = new QCheckBox(label, tab);
    box->setChecked(cfg_switch(m_snapshot.cfg, key));
    box->setContentsMargins(0, 6, 0, 6);
    grid->addWidget(box, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_checks[key] = box;
}

// The glossary is Tencent's alone: the other services take the ids of
// tables made in their consoles.
void CloudConfigDialog::hotwords_row(QWidget* tab, int row) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* lbl = new QLabel("热词（每行一个，可写 词|权重）", tab);
    lbl->setContentsMargins(6, 6, 6, 6);
    lbl->setWordWrap(true);
    grid->addWidget(lbl, row, 0, Qt::AlignRight | Qt::AlignTop);
    m_hotwords = new QPlainTextEdit(tab);
    // Tab leaves the box instead of typing a tab character into a hot word.
    m_hotwords->setTabChangesFocus(true);
    m_hotwords->setPlainText(to_qstring(cfg_get(m_snapshot.cfg, "hotwords")));
    m_hotwords->setToolTip("每个热词最多 30 个字符（最多 10 个汉字），不含空格，最多 128 个；"
                           "权重 1–11 或 100，不写为 10");
    m_hotwords->setFixedSize(char_width(m_hotwords, 38) + 8,
                             6 * m_hotwords->fontMetrics().height());
    lbl->setBuddy(m_hotwords);
    grid->addWidget(m_hotwords, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

// Enabled when a secret is stored, or may be (the store could not say).
void CloudConfigDialog::add_clear_button(QWidget* tab, const std::string& key, int row,
                                         bool enabled) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* button = new QPushButton("清除", tab);
    button->setAutoDefault(false);
    button->setEnabled(enabled);
    button->setToolTip("保存时从系统凭据存储删除这项密钥");
    connect(button, &QPushButton::clicked, this, [this, key, button] {
        // Looked up at the click and not before: _row makes this button first and registers the
        // field afterwards.
        QLineEdit* field = entry(key);
        field->clear();
        field->setPlaceholderText("（保存时清除）");
        // Only marks the secret: the store is untouched until the save, and cancelling drops the
        // mark. Text typed after the click still wins in unmask and replaces the secret.
        m_cleared.insert(key);
        button->setEnabled(false);
    });
    auto* box = new QHBoxLayout;
    box->setContentsMargins(6, 0, 6, 0);
    box->addWidget(button);
    grid->addLayout(box, row, 2, Qt::AlignLeft | Qt::AlignVCenter);
    m_clear_buttons[key] = button;
}

// Named by the tab it is in, which is its provider's name.
void CloudConfigDialog::add_test_row(QWidget* tab, int row) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    // Takes the title of the tab added last, so a tab's test row must be made before the next
    // add_tab.
    const QString provider = m_tabs->tabText(m_tabs->count() - 1);
    // The row gets a function and not a copy of the settings, so a test can use what is in the
    // fields at that time.
    auto* test = new ConnectionTestRow(
        provider, [this] { return typed_settings(); }, char_width(tab, 38) + 8, tab);
    // An answer can change the height of the row, so the window is fitted again.
    connect(test, &ConnectionTestRow::answered, this, [this] { fit_to_screen(); });
    grid->addWidget(test, row, 1, Qt::AlignLeft | Qt::AlignTop);
    m_test_rows[provider] = test;
}

ConnectionTestRow* CloudConfigDialog::test_row(const QString& provider) const {
    const auto it = m_test_rows.find(provider);
    return it == m_test_rows.end() ? nullptr : it->second;
}

// The settings as a save would leave them: what the window opened on, with
// every typed value in place and cleared secrets empty.
SettingsSnapshot CloudConfigDialog::typed_settings() const {
    // Works on a copy: the snapshot keeps what the window opened on, and a stored secret that was
    // not retyped is still in it for the test.
    SettingsSnapshot typed = m_snapshot;
    const SettingsMap edits = edited_values();
    for (const auto& [key, value] : edits.items())
        typed.cfg[key] = value;
    return typed;
}

QComboBox* CloudConfigDialog::_row_combo(QWidget* tab, const QString& label, int row,
                                         const QStringList& choices, bool read_only) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* lbl = new QLabel(label, tab);
    lbl->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(lbl, row, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* combo = new QComboBox(tab);
    combo->setEditable(!read_only);
    // Enter in an editable box must not add the typed text to the list of presets.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(choices);
    combo->setFixedWidth(char_width(combo, 36) + 2 * combo->fontMetrics().height());
    grid->addWidget(combo, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    return combo;
}

QLineEdit* CloudConfigDialog::entry(const std::string& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

QCheckBox* CloudConfigDialog::check(const std::string& key) const {
    const auto it = m_checks.find(key);
    return it == m_checks.end() ? nullptr : it->second;
}

QPushButton* CloudConfigDialog::clear_button(const std::string& key) const {
    const auto it = m_clear_buttons.find(key);
    return it == m_clear_buttons.end() ? nullptr : it->second;
}

void CloudConfigDialog::_on_doubao_service_mode_changed() {
    const std::string mode = norm_doubao_service_mode(to_utf8(m_doubao_mode_cb->currentText()));
    // Read before clear() below, which empties the edit text as well.
    const QString id = to_qstring(trim(to_utf8(_doubao_resource_cb->currentText())));
    const QStringList presets = to_list(get_doubao_resource_presets(mode));
    _doubao_resource_cb->clear();
    _doubao_resource_cb->addItems(presets);
    // An id that the new mode also offers is kept. An empty one, or one that is not among the new
    // presets, including an id typed by hand, gives way to the first preset. The preset list must
    // therefore not be empty.
    _doubao_resource_cb->setEditText(id.isEmpty() || !presets.contains(id) ? presets.first() : id);
}

std::string CloudConfigDialog::trimmed(const std::string& key) const {
    // entry() gives null for an unknown key, so only keys that _row has registered may be passed.
    return trim(to_utf8(entry(key)->text()));
}

// The typed text when there is one (the placeholder itself typed does not
// count), "" when the stored secret is to be cleared, else nothing: the
// stored secret stays as it is.
std::optional<std::string> CloudConfigDialog::unmask(const std::string& text,
                                                     const std::string& key) const {
    // Tested before m_cleared, so a new secret typed after pressing 清除 is saved and not deleted.
    if (!text.empty() && text != MASK_PLACEHOLDER)
        return text;
    if (m_cleared.contains(key))
        return std::string();
    return std::nullopt;
}

// The values of the keys the window edits, in their order; a secret only
// when it is replaced or cleared.
SettingsMap CloudConfigDialog::edited_values() const {
    // A region field left blank saves its default: "" becomes "cn-shanghai" for Aliyun.
    auto or_default = [](std::string v, const char* def) {
        return v.empty() ? std::string(def) : v;
    };
    const std::string mode = trim(to_utf8(m_doubao_mode_cb->currentText()));
    const std::string resource_id = trim(to_utf8(_doubao_resource_cb->currentText()));

    SettingsMap values = SettingsMap::object();
    // Adds the key only when unmask gives a value. An empty string is a value too and means
    // delete; a missing key means keep.
    auto secret = [&](const char* key) {
        if (std::optional<std::string> value = unmask(trimmed(key), key))
            values[key] = *value;
    };
    values["baidu_appid"] = trimmed("baidu_appid");
    secret("baidu_apikey");
    secret("baidu_secret");
    values["baidu_lm_id"] = trimmed("baidu_lm_id");
    values["tencent_secretid"] = trimmed("tencent_secretid");
    secret("tencent_secretkey");
    values["tencent_region"] = or_default(trimmed("tencent_region"), "ap-beijing");
    values["tencent_hotword_id"] = trimmed("tencent_hotword_id");
    values["hotwords"] = trim(to_utf8(m_hotwords->toPlainText()));
    values["aliyun_access_key_id"] = trimmed("aliyun_access_key_id");
    secret("aliyun_access_key_secret");
    values["aliyun_region"] = or_default(trimmed("aliyun_region"), "cn-shanghai");
    values["aliyun_appkey"] = trimmed("aliyun_appkey");
    secret("aliyun_token");
    values["aliyun_vocabulary_id"] = trimmed("aliyun_vocabulary_id");
    values["aliyun_customization_id"] = trimmed("aliyun_customization_id");
    values["doubao_app_id"] = trimmed("doubao_app_id");
    secret("doubao_access_token");
    secret("doubao_api_key");
    values["doubao_service_mode"] = norm_doubao_service_mode(mode);
    values["doubao_resource_id"] = norm_doubao_resource_id(resource_id, mode);
    // Each of these names needs its check_row in the constructor, since check() gives null for
    // others. They are saved as booleans, not as text.
    for (const char* key : {"doubao_enable_punc", "doubao_enable_itn", "doubao_enable_ddc"})
        values[key] = check(key)->isChecked();
    values["doubao_boosting_table_name"] = trimmed("doubao_boosting_table_name");
    values["max_parallel_requests"] = m_parallel_spin->value();
    values["upload_audio"] = m_upload_cb->currentData().toString().toStdString();
    return values;
}

void CloudConfigDialog::on_save() {
    // Read here on the UI thread, because the helper thread must not touch the widgets; it gets
    // its own copy.
    const SettingsMap edits = edited_values();
    // Blocks a second save while one is running. Of the results, only a failed one enables the
    // buttons again; the others close the window.
    m_btn_save->setEnabled(false);
    m_btn_cancel->setEnabled(false);
    // The credential store may wait on its unlock prompt: the window and the
    // job panel stay usable meanwhile.
    run_off_ui_thread(
        this,
        [edits] {
            SaveOutcome outcome;
            try {
                outcome.result =
                    update_cfg([&](SettingsMap& cfg) { apply_window_edits(cfg, edits); });
            } catch (const std::exception& e) {
                // Carried back as text, so that the box is shown on the UI thread.
                outcome.error = e.what();
            }
            return outcome;
        },
        [this](const SaveOutcome& outcome) {
            if (!outcome.error.empty())
                m_dialogs->error(this, utf8("保存失败"), to_qstring(outcome.error));
            // After an exception the result is still failed, so the error box is followed by the
            // buttons coming back.
            on_saved(outcome.result);
        });
}

// Problems have been reported through the save-error box. A secret the
// store refused serves the rest of this run, so the window may close; when
// the file was not written it stays open with everything typed, to be saved
// again or cancelled.
void CloudConfigDialog::on_saved(SaveResult result) {
    switch (result) {
    case SaveResult::saved:
        // Sent before the window closes, and also when secrets last only for this run, so that the
        // job panel can check the keys again.
        emit saved();
        m_dialogs->info(this, utf8("已保存"), utf8("云配置已保存（密钥已隐藏显示）。"));
        // Must come before close(): the fields still differ from the baseline, and the window
        // would ask whether to drop changes that have just been saved.
        m_may_close = true;
        close();
        return;
    case SaveResult::secrets_kept_for_this_run:
        emit saved();
        m_may_close = true;
        close();
        return;
    case SaveResult::failed:
        m_btn_save->setEnabled(true);
        m_btn_cancel->setEnabled(true);
        return;
    }
}

} // namespace qiravox
