// The cloud configuration window: how many recognition requests may run at
// once, the credentials of the four services, what each recognition asks
// for (Doubao's punctuation, digits and smoothing; the hotword glossary and
// each service's vocabulary or model ids) and the Doubao service mode and
// resource id. Stored secrets are never put into
// the fields: a masked field shows "******" as grey placeholder text, an
// empty field keeps the stored secret, typed text replaces it, and the
// "清除" button beside it deletes it on save. Saving changes only the keys
// the window edits, in the settings as they are at that moment. Each tab's
// "测试连接" tries the values it shows before they are saved. It opens on
// the tab of the provider the panel shows; Enter saves (保存 is the default
// button), and Esc, 取消 or the close button ask before typed changes are
// dropped. Not modal; deletes itself when closed. UI thread.
#pragma once

#include "settings/settings_file.h"

#include <QDialog>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace qiravox {

class ConnectionTestRow;
class Dialogs;

inline constexpr const char* MASK_PLACEHOLDER = "******";

class CloudConfigDialog : public QDialog {
    Q_OBJECT
  public:
    // Builds and shows the window on the settings of `snapshot`, on the tab
    // of `provider` (by default the stored last choice); returns at once.
    CloudConfigDialog(QWidget* parent, SettingsSnapshot snapshot, std::shared_ptr<Dialogs> dialogs,
                      const QString& provider = QString());

    // Saves off the UI thread; the window closes once the save succeeded.
    void on_save();
    void _on_doubao_service_mode_changed();

    // The entry of a settings key (nullptr for the two comboboxes' keys).
    QLineEdit* entry(const std::string& key) const;
    // The check box of a switch's settings key (nullptr for other keys).
    QCheckBox* check(const std::string& key) const;
    // The hotword glossary, one term per line.
    QPlainTextEdit* hotwords_edit() const { return m_hotwords; }
    // The "清除" button of a secret's key (nullptr for other keys).
    QPushButton* clear_button(const std::string& key) const;
    // The line that says typed secrets last for this run only; hidden while
    // the credential store answers.
    QLabel* store_notice() const { return m_store_notice; }
    // "并发请求数", above the tabs.
    QSpinBox* parallel_spin() const { return m_parallel_spin; }
    // "上传音频格式", beside it: its items carry the values of upload_audio.
    QComboBox* upload_combo() const { return m_upload_cb; }
    QComboBox* mode_combo() const { return m_doubao_mode_cb; }
    QComboBox* resource_combo() const { return _doubao_resource_cb; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* save_button() const { return m_btn_save; }
    QPushButton* cancel_button() const { return m_btn_cancel; }
    // The "测试连接" row of a provider's tab (nullptr for another name).
    ConnectionTestRow* test_row(const QString& provider) const;

  signals:
    // The settings file holds what the window saved.
    void saved();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void open_on_provider(const QString& provider);
    void add_test_row(QWidget* tab, int row);
    SettingsSnapshot typed_settings() const;
    void fit_to_screen();
    bool has_changes() const;
    bool may_close();
    QLineEdit* _row(QWidget* tab, const QString& label, const std::string& key, int row,
                    bool masked, const std::string& def = "");
    QComboBox* _row_combo(QWidget* tab, const QString& label, int row, const QStringList& choices,
                          bool read_only);
    void check_row(QWidget* tab, const QString& label, const std::string& key, int row);
    void hotwords_row(QWidget* tab, int row);
    void add_parallel_row(QVBoxLayout* layout);
    void add_upload_choice(QHBoxLayout* row);
    QWidget* add_tab(const QString& title);
    void add_clear_button(QWidget* tab, const std::string& key, int row, bool enabled);
    std::string trimmed(const std::string& key) const;
    std::optional<std::string> unmask(const std::string& text, const std::string& key) const;
    SettingsMap edited_values() const;
    void on_saved(SaveResult result);

    SettingsMap m_initial; // the edited values as the window opened
    std::vector<QScrollArea*> m_tab_areas;
    bool m_may_close = false;
    SettingsSnapshot m_snapshot;
    std::shared_ptr<Dialogs> m_dialogs;
    std::map<std::string, QLineEdit*> m_entries;
    std::map<std::string, QPushButton*> m_clear_buttons;
    std::map<std::string, QCheckBox*> m_checks;
    std::map<QString, ConnectionTestRow*> m_test_rows;
    QPlainTextEdit* m_hotwords = nullptr;
    std::set<std::string> m_cleared;
    QTabWidget* m_tabs = nullptr;
    QSpinBox* m_parallel_spin = nullptr;
    QComboBox* m_upload_cb = nullptr;
    QLabel* m_store_notice = nullptr;
    QComboBox* m_doubao_mode_cb = nullptr;
    QComboBox* _doubao_resource_cb = nullptr;
    QPushButton* m_btn_save = nullptr;
    QPushButton* m_btn_cancel = nullptr;
};

} // namespace qiravox
