/*
 * Two event filters, each a child of the widget it is made for, so that Qt deletes it with that
 * widget. One hands the wheel events of an unfocused widget to its parent; the other turns Return
 * or Enter on a focused push button into an animated click. A filter returns true to swallow an
 * event it has dealt with, and false to let the event go its usual way.
 */
#include "ui/input_habits.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWheelEvent>

namespace qiravox {

namespace {

class WheelNeedsFocus : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->hasFocus())
            return false;
        // Delivered to the parent, the wheel goes up the chain of widgets
        // until one takes it: the scrolled panel.
        if (QWidget* parent = widget->parentWidget())
            QCoreApplication::sendEvent(parent, event);
        // Swallowed even without a parent, so an unfocused widget never changes its value.
        return true;
    }
};

class EnterPresses : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // The child may still be under construction here, so it is asked only whether it is a
            // widget; the cast to QPushButton waits for a key press.
            watch(static_cast<QChildEvent*>(event)->child());
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || (key != Qt::Key_Return && key != Qt::Key_Enter) || !button->hasFocus() ||
            !button->isEnabled())
            return false;
        button->animateClick();
        return true;
    }

  public:
    // Watches `object` and everything below it.
    void watch(QObject* object) {
        if (!object->isWidgetType())
            return;
        object->installEventFilter(this);
        for (QObject* child : object->children())
            watch(child);
    }
};

} // namespace

void wheel_needs_focus(QWidget* widget) {
    // StrongFocus leaves out focus by wheel, which would give the widget the focus before the
    // filter could test it.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelNeedsFocus(widget));
}

void enter_presses_buttons(QWidget* root) {
    auto* filter = new EnterPresses(root);
    filter->watch(root);
}

} // namespace qiravox
