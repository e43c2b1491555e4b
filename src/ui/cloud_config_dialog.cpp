#include "ui/cloud_config_dialog.h"

#include "common/text_util.h"
#include "providers/doubao_settings.h"
#include "ui/dialogs.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qiravox {

namespace {

// Masked entries echo every character as "*".
class AsteriskEchoStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStringList to_list(const auto& values) {
    QStringList list;
    for (const auto& v : values)
        list << to_qstring(std::string(v));
    return list;
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

CloudConfigDialog::CloudConfigDialog(QWidget* parent, SettingsMap snapshot,
                                     std::shared_ptr<Dialogs> dialogs)
    : QDialog(parent), m_snapshot(std::move(snapshot)), m_dialogs(std::move(dialogs)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("云配置（保存后自动隐藏密钥）");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabWidget(this);
    auto* tab_box = new QVBoxLayout;
    tab_box->setContentsMargins(10, 10, 10, 10);
    tab_box->addWidget(m_tabs);
    layout->addLayout(tab_box);

    QWidget* baidu = add_tab("百度云");
    _row(baidu, "AppID", "baidu_appid", 0, false);
    _row(baidu, "API Key（保存后隐藏）", "baidu_apikey", 1, true);
    _row(baidu, "Secret Key（保存后隐藏）", "baidu_secret", 2, true);

    QWidget* tencent = add_tab("腾讯云");
    _row(tencent, "SecretId", "tencent_secretid", 0, false);
    _row(tencent, "SecretKey（保存后隐藏）", "tencent_secretkey", 1, true);
    _row(tencent, "Region", "tencent_region", 2, false, "ap-beijing");

    QWidget* aliyun = add_tab("阿里云");
    _row(aliyun, "AccessKeyId", "aliyun_access_key_id", 0, false);
    _row(aliyun, "AccessKeySecret（保存后隐藏）", "aliyun_access_key_secret", 1, true);
    _row(aliyun, "Region", "aliyun_region", 2, false, "cn-shanghai");
    _row(aliyun, "AppKey（NLS）", "aliyun_appkey", 3, false);
    _row(aliyun, "Token（保存后隐藏）", "aliyun_token", 4, true);

    QWidget* doubao = add_tab("豆包语音");
    _row(doubao, "APP ID", "doubao_app_id", 0, false);
    _row(doubao, "Access Token（保存后隐藏）", "doubao_access_token", 1, true);
    const std::string mode =
        norm_doubao_service_mode(cfg_str(m_snapshot, "doubao_service_mode", "极速版"));
    m_doubao_mode_cb =
        _row_combo(doubao, "服务版本", 2, to_list(DOUBAO_SERVICE_MODE_PRESETS), true);
    m_doubao_mode_cb->setCurrentText(to_qstring(mode));
    _doubao_resource_cb =
        _row_combo(doubao, "资源 ID", 3, to_list(get_doubao_resource_presets(mode)), false);
    _doubao_resource_cb->setEditText(
        to_qstring(norm_doubao_resource_id(cfg_str(m_snapshot, "doubao_resource_id", ""), mode)));
    connect(m_doubao_mode_cb, &QComboBox::activated, this,
            [this] { _on_doubao_service_mode_changed(); });

    m_btn_save = new QPushButton("保存", this);
    m_btn_cancel = new QPushButton("取消", this);
    m_btn_save->setAutoDefault(false);
    m_btn_cancel->setAutoDefault(false);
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

    show();
}

QWidget* CloudConfigDialog::add_tab(const QString& title) {
    auto* tab = new QWidget(m_tabs);
    auto* grid = new QGridLayout(tab);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(10, 1);
    m_tabs->addTab(tab, title);
    return tab;
}

QLineEdit* CloudConfigDialog::_row(QWidget* tab, const QString& label, const std::string& key,
                                   int row, bool masked, const std::string& def) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* lbl = new QLabel(label, tab);
    lbl->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(lbl, row, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* edit = new QLineEdit(tab);
    edit->setFixedWidth(char_width(edit, 38) + 8);
    if (masked) {
        auto* style = new AsteriskEchoStyle;
        style->setParent(edit);
        edit->setStyle(style);
        edit->setEchoMode(QLineEdit::Password);
        if (!cfg_str(m_snapshot, key).empty())
            edit->setText(MASK_PLACEHOLDER);
    } else {
        edit->setText(to_qstring(cfg_str(m_snapshot, key, def)));
    }
    grid->addWidget(edit, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_entries[key] = edit;
    return edit;
}

QComboBox* CloudConfigDialog::_row_combo(QWidget* tab, const QString& label, int row,
                                         const QStringList& choices, bool read_only) {
    auto* grid = static_cast<QGridLayout*>(tab->layout());
    auto* lbl = new QLabel(label, tab);
    lbl->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(lbl, row, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* combo = new QComboBox(tab);
    combo->setEditable(!read_only);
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

void CloudConfigDialog::_on_doubao_service_mode_changed() {
    const std::string mode = norm_doubao_service_mode(to_utf8(m_doubao_mode_cb->currentText()));
    const QString id = to_qstring(trim(to_utf8(_doubao_resource_cb->currentText())));
    const QStringList presets = to_list(get_doubao_resource_presets(mode));
    _doubao_resource_cb->clear();
    _doubao_resource_cb->addItems(presets);
    _doubao_resource_cb->setEditText(id.isEmpty() || !presets.contains(id) ? presets.first() : id);
}

std::string CloudConfigDialog::trimmed(const std::string& key) const {
    return trim(to_utf8(entry(key)->text()));
}

std::string CloudConfigDialog::unmask(const std::string& text, const std::string& key) const {
    if (!text.empty() && text != MASK_PLACEHOLDER)
        return text;
    return cfg_str(m_snapshot, key);
}

void CloudConfigDialog::on_save() {
    auto or_default = [](std::string v, const char* def) {
        return v.empty() ? std::string(def) : v;
    };
    const std::string mode = trim(to_utf8(m_doubao_mode_cb->currentText()));
    const std::string resource_id = trim(to_utf8(_doubao_resource_cb->currentText()));

    // Values the window does not edit go back exactly as they were stored.
    auto from_snapshot = [this](const char* key, SettingsMap def) {
        const auto it = m_snapshot.find(key);
        return it == m_snapshot.end() ? def : *it;
    };

    SettingsMap cfg = SettingsMap::object();
    cfg["baidu_appid"] = trimmed("baidu_appid");
    cfg["baidu_apikey"] = unmask(trimmed("baidu_apikey"), "baidu_apikey");
    cfg["baidu_secret"] = unmask(trimmed("baidu_secret"), "baidu_secret");
    cfg["tencent_secretid"] = trimmed("tencent_secretid");
    cfg["tencent_secretkey"] = unmask(trimmed("tencent_secretkey"), "tencent_secretkey");
    cfg["tencent_region"] = or_default(trimmed("tencent_region"), "ap-beijing");
    cfg["aliyun_access_key_id"] = trimmed("aliyun_access_key_id");
    cfg["aliyun_access_key_secret"] =
        unmask(trimmed("aliyun_access_key_secret"), "aliyun_access_key_secret");
    cfg["aliyun_region"] = or_default(trimmed("aliyun_region"), "cn-shanghai");
    cfg["aliyun_appkey"] = trimmed("aliyun_appkey");
    cfg["aliyun_token"] = unmask(trimmed("aliyun_token"), "aliyun_token");
    cfg["doubao_app_id"] = trimmed("doubao_app_id");
    cfg["doubao_access_token"] = unmask(trimmed("doubao_access_token"), "doubao_access_token");
    cfg["doubao_service_mode"] = norm_doubao_service_mode(mode);
    cfg["doubao_resource_id"] = norm_doubao_resource_id(resource_id, mode);
    cfg["last_provider"] = from_snapshot("last_provider", "百度云");
    cfg["last_output_fmt"] = from_snapshot("last_output_fmt", "TXT(不带时间轴)");
    cfg["last_language"] = from_snapshot("last_language", "自动");
    cfg["last_model"] = from_snapshot("last_model", "通用中文");
    cfg["txt_override_enabled"] = from_snapshot("txt_override_enabled", false);
    cfg["txt_override_path"] = from_snapshot("txt_override_path", "");

    save_cfg(cfg);
    m_dialogs->info(this, utf8("已保存"), utf8("云配置已保存（密钥已隐藏显示）。"));
    close();
}

} // namespace qiravox
