// The panel's input list box, which also serves as the work list of a job:
// each line shows a media file's name and, quieter, its folder (the full
// path in its tooltip), and once a job has reached it, its state at the
// right. An empty list says how to fill it; a drag of files over it
// outlines it. Its context menu: 打开结果, 在文件夹中显示, 复制路径,
// 复制失败原因, 重试失败项, 移除所选 (also the Delete key); a double-click
// on a line that holds a result (complete or partial) asks to open it.
// Read-only while a job runs. It prefers eight lines and shrinks to five.
// UI thread only.
#pragma once

#include <QListWidget>

class QAction;
class QMenu;

namespace qiravox {

class WorkList : public QListWidget {
    Q_OBJECT
  public:
    // Item data: the state text shown at the right, the result file a
    // double-click opens, the whole reason of a failed or partial entry,
    // and whether 重试失败项 takes the entry (all may be absent).
    static constexpr int STATE_ROLE = Qt::UserRole + 1;
    static constexpr int RESULT_ROLE = Qt::UserRole + 2;
    static constexpr int REASON_ROLE = Qt::UserRole + 3;
    static constexpr int RETRY_ROLE = Qt::UserRole + 4;
    static constexpr int MIN_LINES = 5;
    static constexpr const char* EMPTY_HINT = "把音视频文件或文件夹拖到这里，或点“添加文件…”";

    explicit WorkList(QWidget* parent = nullptr);

    // No removing or retrying while `read_only`.
    void set_read_only(bool read_only);

    QAction* open_action() const { return m_open; }
    QAction* reveal_action() const { return m_reveal; }
    QAction* copy_path_action() const { return m_copy_path; }
    QAction* copy_reason_action() const { return m_copy_reason; }
    QAction* retry_action() const { return m_retry; }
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
    // Show `path` (a result, else the media file) in its folder.
    void reveal_requested(const QString& path);
    void retry_requested();
    // The context menu is about to open (for the screenshots).
    void menu_shown(QMenu* menu);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int lines_height(int lines) const;
    const QListWidgetItem* single_selected() const;
    bool has_retryable() const;
    void update_actions();

    bool m_read_only = false;
    QAction* m_open = nullptr;
    QAction* m_reveal = nullptr;
    QAction* m_copy_path = nullptr;
    QAction* m_copy_reason = nullptr;
    QAction* m_retry = nullptr;
    QAction* m_remove = nullptr;
};

} // namespace qiravox
