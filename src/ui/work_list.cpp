/*
 * Draws a list of paths with their states and turns user actions on it into signals. The delegate
 * lets the style draw each line without its text, then paints the state first, because the state's
 * width decides how much room the path gets. The list itself removes no rows and opens no files:
 * it emits the selected rows or the stored result path and leaves the work to the receiver.
 */
#include "ui/work_list.h"

#include "ui/text_fit.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace qiravox {

namespace {

// Paints a line as its path, elided in the middle, with the state text
// right-aligned after it. Lines ask for no width of their own, so they
// span the list's width and no horizontal scrolling hides a state.
class StateDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString path = opt.text;
        const QString state = index.data(WorkList::STATE_ROLE).toString();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();

        // The path was saved above. With the text cleared the style draws the background and
        // selection alone, and the path is not painted twice.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect text_rect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        // The view paints its other items with the same painter, so the font and pen set here must
        // be undone at the end.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(role));
        const QFontMetrics& fm = opt.fontMetrics;
        int state_width = 0;
        if (!state.isEmpty()) {
            const QString shown = WorkList::fitted_state(opt.font, state, text_rect.width());
            painter->drawText(text_rect, Qt::AlignRight | Qt::AlignVCenter, shown);
            state_width = text_width(opt.font, shown) + fm.horizontalAdvance(QStringLiteral("  "));
        }
        QRect path_rect = text_rect;
        path_rect.setRight(text_rect.right() - state_width);
        painter->drawText(path_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          fit_text(opt.font, path, path_rect.width(), Qt::ElideMiddle));
        painter->restore();
    }
};

} // namespace

QString WorkList::fitted_state(const QFont& font, const QString& state, int line_width) {
    return fit_text(font, state, line_width / 2, Qt::ElideRight);
}

WorkList::WorkList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new StateDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::StrongFocus);
    // A scroll bar that is always there keeps the line width, and so the cuts in the texts, the
    // same however many entries there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_remove = new QAction("移除所选", this);
    m_remove->setShortcut(QKeySequence::Delete);
    // Delete acts only while the list has the focus, so it keeps its usual meaning in text fields
    // of the same window.
    m_remove->setShortcutContext(Qt::WidgetShortcut);
    m_remove->setEnabled(false);
    addAction(m_remove);
    // The context menu is built from the widget's own actions, which is why the action is also
    // added to the list.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_remove, &QAction::triggered, this, [this] {
        const QList<int> rows = selected_rows();
        if (!rows.isEmpty())
            emit remove_requested(rows);
    });
    connect(this, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!selectedItems().isEmpty()); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A line without RESULT_ROLE data yields an empty string, so a double-click on it does
        // nothing.
        const QString result = item->data(RESULT_ROLE).toString();
        if (!result.isEmpty())
            emit open_requested(result);
    });
}

QList<int> WorkList::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no row order, while callers are promised an ascending one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int WorkList::lines_height(int lines) const {
    // The 12 pixels are added once, not per line: eight lines at a spacing of 20 give 172.
    return lines * fontMetrics().lineSpacing() + 12;
}

QSize WorkList::sizeHint() const {
    return {QListWidget::sizeHint().width(), lines_height(8)};
}

QSize WorkList::minimumSizeHint() const {
    return {QListWidget::minimumSizeHint().width(), lines_height(2)};
}

} // namespace qiravox
