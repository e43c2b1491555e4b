// The panel's input list box, which also serves as the work list of a job:
// each line shows a media path (elided in the middle when narrow) and, once
// a job has reached it, its state at the right. Lines can be selected and
// removed with the Delete key or the context menu entry "移除所选"; a
// double-click on a line that holds a result (complete or partial) asks to
// open it. It prefers eight lines and shrinks to two. UI thread only.
#pragma once

#include <QListWidget>

class QAction;

namespace qiravox {

class WorkList : public QListWidget {
    Q_OBJECT
  public:
    // Item data: the state text shown at the right, and the result file a
    // double-click opens (both may be absent).
    static constexpr int STATE_ROLE = Qt::UserRole + 1;
    static constexpr int RESULT_ROLE = Qt::UserRole + 2;

    explicit WorkList(QWidget* parent = nullptr);

    QAction* remove_action() const { return m_remove; }
    // The selected rows, in ascending order.
    QList<int> selected_rows() const;

    // The state text as a line `line_width` wide shows it: whole when it
    // takes at most half the line, else cut to that with an ellipsis.
    static QString fitted_state(const QFont& font, const QString& state, int line_width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void remove_requested(const QList<int>& rows);
    void open_requested(const QString& result_path);

  private:
    int lines_height(int lines) const;

    QAction* m_remove = nullptr;
};

} // namespace qiravox
