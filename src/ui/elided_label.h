// A one-line label that never widens its window: a text longer than the
// room it gets is shown elided at the right, in full as its tooltip.
// UI thread only.
#pragma once

#include <QLabel>

namespace qiravox {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void update_tooltip();
};

} // namespace qiravox
