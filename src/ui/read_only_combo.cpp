#include "ui/read_only_combo.h"

#include <QEvent>
#include <QLineEdit>

namespace qiravox {

int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().averageCharWidth() * chars;
}

ReadOnlyCombo::ReadOnlyCombo(int width_chars, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    // Room for the text plus the arrow button.
    setMinimumWidth(char_width(this, width_chars) + 2 * fontMetrics().height());
}

void ReadOnlyCombo::set_value(const QString& text) {
    const int idx = findText(text);
    if (idx >= 0)
        setCurrentIndex(idx);
    else
        setEditText(text);
}

void ReadOnlyCombo::set_values(const QStringList& values) {
    const QString shown = currentText();
    clear();
    addItems(values);
    set_value(shown);
}

bool ReadOnlyCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace qiravox
