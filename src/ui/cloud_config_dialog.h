// The cloud configuration window: the credentials of the four services and
// the Doubao service mode and resource id, edited against a snapshot of the
// settings taken when the window opens. Stored secrets are never put into
// the fields: a masked field shows "******" and saving it untouched writes
// the stored secret back. Not modal; deletes itself when closed. UI thread.
#pragma once

#include "settings/settings_file.h"

#include <QDialog>
#include <map>
#include <memory>
#include <string>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qiravox {

class Dialogs;

inline constexpr const char* MASK_PLACEHOLDER = "******";

class CloudConfigDialog : public QDialog {
    Q_OBJECT
  public:
    // Builds and shows the window; returns at once.
    CloudConfigDialog(QWidget* parent, SettingsMap snapshot, std::shared_ptr<Dialogs> dialogs);

    void on_save();
    void _on_doubao_service_mode_changed();

    // The entry of a settings key (nullptr for the two comboboxes' keys).
    QLineEdit* entry(const std::string& key) const;
    QComboBox* mode_combo() const { return m_doubao_mode_cb; }
    QComboBox* resource_combo() const { return _doubao_resource_cb; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* save_button() const { return m_btn_save; }
    QPushButton* cancel_button() const { return m_btn_cancel; }

  private:
    QLineEdit* _row(QWidget* tab, const QString& label, const std::string& key, int row,
                    bool masked, const std::string& def = "");
    QComboBox* _row_combo(QWidget* tab, const QString& label, int row, const QStringList& choices,
                          bool read_only);
    QWidget* add_tab(const QString& title);
    std::string trimmed(const std::string& key) const;
    std::string unmask(const std::string& text, const std::string& key) const;

    SettingsMap m_snapshot;
    std::shared_ptr<Dialogs> m_dialogs;
    std::map<std::string, QLineEdit*> m_entries;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_doubao_mode_cb = nullptr;
    QComboBox* _doubao_resource_cb = nullptr;
    QPushButton* m_btn_save = nullptr;
    QPushButton* m_btn_cancel = nullptr;
};

} // namespace qiravox
