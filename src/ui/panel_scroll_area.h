// Holds the job panel in the window's tab. It asks for the panel's own
// minimum size, so the panel normally never scrolls; on a screen too small
// for that, the window may shrink to the room the screen has and the panel
// scrolls there, keeping every control within reach. UI thread only.
#pragma once

#include <QScrollArea>

namespace qiravox {

class PanelScrollArea : public QScrollArea {
    Q_OBJECT
  public:
    explicit PanelScrollArea(QWidget* panel, QWidget* parent = nullptr);

    // The most room the screen leaves this area; an empty size for no limit.
    void set_room(QSize room);

    QSize minimumSizeHint() const override;

  private:
    QSize m_room;
};

} // namespace qiravox
