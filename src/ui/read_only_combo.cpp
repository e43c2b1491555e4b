#include "ui/read_only_combo.h"

#include "ui/input_habits.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace qiravox {

int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().averageCharWidth() * chars;
}

ReadOnlyCombo::ReadOnlyCombo(int width_chars, QWidget* parent)
    : QComboBox(parent), m_width_chars(width_chars) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    wheel_needs_focus(this);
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

// Room for the given number of characters plus the arrow button, or more
// when an entry needs it.
QSize ReadOnlyCombo::sizeHint() const {
    const QSize content = QComboBox::sizeHint();
    return {std::max(content.width(), char_width(this, m_width_chars) + 2 * fontMetrics().height()),
            content.height()};
}

// Every entry stays readable: never narrower than the longest one needs.
QSize ReadOnlyCombo::minimumSizeHint() const {
    return QComboBox::sizeHint();
}

// The text field is read-only, so a press on it opens the list the way a
// press on the arrow does. Going through the arrow's own handling matters:
// it keeps the release of the same click from closing the list again.
void ReadOnlyCombo::open_like_the_arrow(const QPointF& global_pos, Qt::MouseButtons buttons,
                                        Qt::KeyboardModifiers modifiers) {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(arrow.center()), global_pos, Qt::LeftButton,
                      buttons, modifiers);
    QComboBox::mousePressEvent(&press);
}

bool ReadOnlyCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                open_like_the_arrow(mouse->globalPosition(), mouse->buttons(), mouse->modifiers());
                return true;
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// Space opens the list, as it does on a list without a text field.
void ReadOnlyCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace qiravox
