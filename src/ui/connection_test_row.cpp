/*
 * Pairs a button with a wrapping, selectable answer label and runs one connection test per click.
 * The provider and a settings snapshot are taken in the click, test_connection works on those
 * copies, and the handler that receives its result fills the label and frees the button.
 */
#include "ui/connection_test_row.h"

#include "jobs/connection_test.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qiravox {

ConnectionTestRow::ConnectionTestRow(const QString& provider,
                                     std::function<SettingsSnapshot()> values, int width,
                                     QWidget* parent)
    : QWidget(parent), m_provider(provider), m_values(std::move(values)) {
    m_button = new QPushButton("测试连接", this);
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter could start a
    // test instead of pressing the dialog's own default button.
    m_button->setAutoDefault(false);
    m_button->setToolTip("用当前填写的值（无需先保存）向" + provider +
                         "发送一个最小的请求，看密钥能否使用");
    m_result = new QLabel(this);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    row->addWidget(m_button, 0, Qt::AlignTop);
    row->addWidget(m_result, 1);
    setFixedWidth(width);
    connect(m_button, &QPushButton::clicked, this, [this] { run(); });
}

void ConnectionTestRow::run() {
    m_button->setEnabled(false);
    m_result->setText("正在测试…");
    // The captures are evaluated here, before the hand-over, so m_values() reads the fields on the
    // UI thread and the test itself touches no widget.
    run_off_ui_thread(
        this,
        [provider = to_utf8(m_provider), settings = m_values()] {
            return test_connection(provider, settings);
        },
        [this](const ConnectionTestResult& result) {
            m_result->setText(to_qstring(result.message));
            m_button->setEnabled(true);
            // Emitted last, so a listener that measures the row sees the new text.
            emit answered();
        });
}

} // namespace qiravox
