#include "ui/panel_scroll_area.h"

#include <QStyle>

namespace qiravox {

PanelScrollArea::PanelScrollArea(QWidget* panel, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, not to the area
    setWidgetResizable(true);
    setWidget(panel);
}

void PanelScrollArea::set_room(QSize room) {
    if (room == m_room)
        return;
    m_room = room;
    updateGeometry();
}

QSize PanelScrollArea::minimumSizeHint() const {
    const QSize panel = widget()->minimumSizeHint();
    if (m_room.isEmpty())
        return panel;
    // Scrolling one way needs room for the other way's scroll bar.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize need = panel;
    if (need.height() > m_room.height())
        need.rwidth() += bar;
    if (need.width() > m_room.width())
        need.rheight() += bar;
    return need.boundedTo(m_room);
}

} // namespace qiravox
