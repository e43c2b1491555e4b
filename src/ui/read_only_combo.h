// A drop-down list the user can only choose from, which can still show a
// value outside its list (a stored choice is shown unchanged). Clicking the
// text opens the list. UI thread only.
#pragma once

#include <QComboBox>

namespace qiravox {

class ReadOnlyCombo : public QComboBox {
    Q_OBJECT
  public:
    // `width_chars`: the visible width in average characters.
    ReadOnlyCombo(int width_chars, QWidget* parent = nullptr);

    QString value() const { return currentText(); }
    // Selects the matching entry, or shows `text` as it is.
    void set_value(const QString& text);
    // Replaces the entries; the shown value stays.
    void set_values(const QStringList& values);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Width in pixels of `chars` average characters of `widget`'s font.
int char_width(const QWidget* widget, int chars);

} // namespace qiravox
