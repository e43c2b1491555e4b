// The panel's log area: read-only (its text can still be selected and
// copied), Tab moves on to the next control. It prefers seven lines and
// shrinks to two. UI thread only.
#pragma once

#include <QPlainTextEdit>

namespace qiravox {

class LogView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit LogView(QWidget* parent = nullptr);

    // Appends `line` and a line break, and scrolls to the end.
    void append_line(const QString& line);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int lines_height(int lines) const;
};

} // namespace qiravox
