// One tab's "测试连接" of the configuration window: the button and the line
// beside it that says 成功 or why not. A click tests the values the tab
// shows at that moment, saved or not, off the UI thread; the button is
// disabled until the answer is there. UI thread.
#pragma once

#include "settings/settings_file.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace qiravox {

class ConnectionTestRow : public QWidget {
    Q_OBJECT
  public:
    // `values`: the settings with the typed values in place of the stored
    // ones, taken at each click. `width`: the row's width in pixels; a long
    // answer wraps within it.
    ConnectionTestRow(const QString& provider, std::function<SettingsSnapshot()> values, int width,
                      QWidget* parent);

    QPushButton* button() const { return m_button; }
    QLabel* result() const { return m_result; }

  signals:
    // The answer is shown (its lines may need more room).
    void answered();

  private:
    void run();

    QString m_provider;
    std::function<SettingsSnapshot()> m_values;
    QPushButton* m_button = nullptr;
    QLabel* m_result = nullptr;
};

} // namespace qiravox
