/*
 * Shows a one-line link while the named provider lacks its keys. A check judges the keys on a
 * helper thread and brings the answer back to the UI thread, where it sets the text and
 * visibility. Each check takes a new number, so a late answer to an older one is dropped.
 */
#include "ui/keys_hint.h"

#include "jobs/start_checks.h"
#include "settings/settings_file.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"

#include <QFocusEvent>

namespace qiravox {

KeysHint::KeysHint(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setToolTip("打开云配置，填写这一云厂商的密钥");
    connect(this, &QLabel::linkActivated, this, [this] { emit open_requested(); });
    hide();
}

void KeysHint::check(const QString& provider) {
    // A line about another provider would mislead while the answer is out.
    if (provider != m_provider && !isHidden()) {
        hide();
        emit toggled();
    }
    m_provider = provider;
    const int check_no = ++m_checks;
    run_off_ui_thread(
        this,
        [name = to_utf8(provider)] {
            // Where checks_credentials says no, the settings are not loaded and nothing counts as
            // missing.
            return checks_credentials(name) &&
                   credentials_refusal(name, load_cfg_snapshot()).has_value();
        },
        [this, check_no, provider](bool missing) {
            // After two quick changes m_checks is 2, so the answer carrying 1 is ignored even if
            // it arrives last.
            if (check_no == m_checks)
                show_answer(provider, missing);
        });
}

// Tab lands on the link itself, so that Enter follows it at once.
void KeysHint::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(event->reason() == Qt::TabFocusReason);
}

void KeysHint::show_answer(const QString& provider, bool missing) {
    setText(QString("尚未填写%1的密钥：<a href=\"cloud-config\">设置 → 云配置…</a>")
                .arg(provider.toHtmlEscaped()));
    // Equal values mean the line is in the wrong state: missing while hidden, or not missing while
    // shown. Otherwise toggled stays quiet.
    if (missing == isHidden()) {
        setVisible(missing);
        emit toggled();
    }
}

} // namespace qiravox
