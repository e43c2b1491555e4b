/*
 * Switches a group box between two grid layouts according to its width. set_arrangements stores
 * both callbacks and remeasure builds each in turn to learn its minimum width. From then on a
 * resize goes to fit_to_width, which compares the frame's width with the usual arrangement's
 * minimum and has arrange rebuild the grid when the answer changes.
 */
#include "ui/reflow_frame.h"

#include <QEvent>
#include <QGridLayout>

namespace qiravox {

ReflowFrame::ReflowFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void ReflowFrame::set_arrangements(Arrange usual, Arrange narrow) {
    m_usual = std::move(usual);
    m_narrow_arrange = std::move(narrow);
    remeasure();
}

// A new grid each time: the old one goes with its nested layouts, the
// controls stay (they belong to the frame).
void ReflowFrame::arrange(bool narrow) {
    // A widget holds one layout at a time, so the old grid must go before the new one is
    // installed.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    (narrow ? m_narrow_arrange : m_usual)(*grid);
    m_narrow = narrow;
    emit arranged(narrow);
}

void ReflowFrame::remeasure() {
    // A font or style change can arrive before the callbacks are set, and calling an empty one
    // would throw.
    if (!m_usual || !m_narrow_arrange)
        return;
    const bool was_narrow = m_narrow;
    // The hint depends on the grid in place, so each arrangement is built before it is measured.
    // The base class is asked because the override here returns the stored narrow width.
    arrange(true);
    m_narrow_min_width = QGroupBox::minimumSizeHint().width();
    arrange(false);
    m_usual_min_width = QGroupBox::minimumSizeHint().width();
    if (was_narrow)
        arrange(true);
    updateGeometry();
    fit_to_width();
}

QSize ReflowFrame::minimumSizeHint() const {
    const QSize current = QGroupBox::minimumSizeHint();
    return {m_narrow_min_width > 0 ? m_narrow_min_width : current.width(), current.height()};
}

void ReflowFrame::fit_to_width() {
    if (!isVisible() || m_usual_min_width == 0)
        return;
    // With a usual minimum of 400, a width of 399 takes the narrow arrangement and 400 the usual
    // one.
    const bool narrow = width() < m_usual_min_width;
    if (narrow != m_narrow) {
        arrange(narrow);
        updateGeometry();
    }
}

void ReflowFrame::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    fit_to_width();
}

void ReflowFrame::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        remeasure();
}

} // namespace qiravox
