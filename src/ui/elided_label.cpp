/*
 * Draws the label's text cut to the current width. The minimum width of 0 lets a layout shrink the
 * label below its text, and painting then picks the elided form and refreshes the tooltip.
 */
#include "ui/elided_label.h"

#include "ui/text_fit.h"

#include <QPainter>
#include <QStyle>

namespace qiravox {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fit_text(font(), text(), area.width(), Qt::ElideRight);
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
    update_tooltip();
}

void ElidedLabel::update_tooltip() {
    const bool cut = text_width(font(), text()) > contentsRect().width();
    const QString tip = cut ? text() : QString();
    // setToolTip sends a change event, so unchanged text is not set again on each paint.
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace qiravox
