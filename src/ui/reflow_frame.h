// A labelled frame whose controls have two arrangements in its grid: the
// usual one, and a narrower one it takes while it gets less width than the
// usual one needs. Its minimum width is the narrower one's, so the window
// can shrink; its minimum height is the current arrangement's. Call
// remeasure() when a control's minimum size changes. UI thread only.
#pragma once

#include <QGroupBox>
#include <functional>

class QGridLayout;

namespace qiravox {

class ReflowFrame : public QGroupBox {
    Q_OBJECT
  public:
    // Places the frame's controls into a fresh grid.
    using Arrange = std::function<void(QGridLayout& grid)>;

    ReflowFrame(const QString& title, QWidget* parent);

    void set_arrangements(Arrange usual, Arrange narrow);
    void remeasure();
    bool is_narrow() const { return m_narrow; }

    QSize minimumSizeHint() const override;

  signals:
    // An arrangement was put in place (the narrow one when `narrow`).
    void arranged(bool narrow);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void arrange(bool narrow);
    void fit_to_width();

    Arrange m_usual;
    Arrange m_narrow_arrange;
    bool m_narrow = false;
    int m_usual_min_width = 0;
    int m_narrow_min_width = 0;
};

} // namespace qiravox
