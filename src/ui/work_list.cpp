/*
 * Shows one line per path and offers actions on the selected lines through a context menu, the
 * Delete key and double clicks. The item text is the path; the state, result, reason and retry
 * mark are read from item roles. Changes to the selection, to item data or to the read-only flag
 * all lead to update_actions(), which decides what is enabled. Copying goes straight to the
 * clipboard, while opening, revealing, retrying and removing are only emitted as signals, so the
 * receiver does the work and the list stays as it is until then.
 */
#include "ui/work_list.h"

#include "ui/drop_target.h"
#include "ui/text_fit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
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

        // The path was taken above, so clearing the text lets the style draw the background,
        // selection and focus without drawing the path a second time.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect text_rect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(role));
        const QFontMetrics& fm = opt.fontMetrics;
        int state_width = 0;
        if (!state.isEmpty()) {
            // The state is fitted before the path and takes at most half the line: of 300 pixels
            // it gets up to 150, and the path has the rest less two spaces.
            const QString shown = WorkList::fitted_state(opt.font, state, text_rect.width());
            painter->drawText(text_rect, Qt::AlignRight | Qt::AlignVCenter, shown);
            state_width = text_width(opt.font, shown) + fm.horizontalAdvance(QStringLiteral("  "));
        }
        // The file name first, then its folder in a quieter colour; the
        // folder gives way first when the line is narrow.
        QRect name_rect = text_rect;
        name_rect.setRight(text_rect.right() - state_width);
        // Accepts either separator, whichever comes last. "D:\media\a.mp3" gives cut 8, so the
        // name is "a.mp3" and the folder "D:\media"; without a separator both searches give -1 and
        // the whole text is the name.
        const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
        const QString name = cut < 0 ? path : path.mid(cut + 1);
        const QString folder = cut < 0 ? QString() : path.left(cut);
        const QString shown_name = fit_text(opt.font, name, name_rect.width(), Qt::ElideMiddle);
        painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter, shown_name);
        const int gap = fm.horizontalAdvance(QStringLiteral("   "));
        QRect folder_rect = name_rect;
        folder_rect.setLeft(name_rect.left() + text_width(opt.font, shown_name) + gap);
        // Skips the folder when hardly any room is left: with 200 pixels for the path, a name of
        // 180 and a gap of 12, only 8 remain, which is not more than the gap.
        if (!folder.isEmpty() && folder_rect.width() > gap) {
            if (!selected)
                painter->setPen(opt.palette.color(QPalette::PlaceholderText));
            painter->drawText(folder_rect, Qt::AlignLeft | Qt::AlignVCenter,
                              fit_text(opt.font, folder, folder_rect.width(), Qt::ElideMiddle));
        }
        painter->restore();
    }
};

} // namespace

QString WorkList::fitted_state(const QFont& font, const QString& state, int line_width) {
    return fit_text(font, state, line_width / 2, Qt::ElideRight);
}

WorkList::WorkList(QWidget* parent) : QListWidget(parent) {
    // The view does not take ownership of a delegate, so the list is made its parent to have it
    // deleted.
    setItemDelegate(new StateDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_open = new QAction("打开结果", this);
    m_reveal = new QAction("在文件夹中显示", this);
    m_copy_path = new QAction("复制路径", this);
    m_copy_reason = new QAction("复制失败原因", this);
    m_retry = new QAction("重试失败项", this);
    m_remove = new QAction("移除所选", this);
    m_remove->setShortcut(QKeySequence::Delete);
    // Delete acts only while the list itself has the focus, so the key keeps its usual meaning in
    // other controls. The shortcut works because addActions() below attaches the action to this
    // widget.
    m_remove->setShortcutContext(Qt::WidgetShortcut);
    addActions({m_open, m_reveal, m_copy_path, m_copy_reason, m_retry, m_remove});
    // Must come after all six actions exist, since it sets the enabled state of each one.
    update_actions();
    connect(m_open, &QAction::triggered, this, [this] {
        if (const QListWidgetItem* item = single_selected())
            emit open_requested(item->data(RESULT_ROLE).toString());
    });
    connect(m_reveal, &QAction::triggered, this, [this] {
        if (const QListWidgetItem* item = single_selected()) {
            const QString result = item->data(RESULT_ROLE).toString();
            // A line without a result reveals its own path instead, which is why this action needs
            // just one selected line while opening needs a result too.
            emit reveal_requested(result.isEmpty() ? item->text() : result);
        }
    });
    connect(m_copy_path, &QAction::triggered, this, [this] {
        QStringList paths;
        for (int row : selected_rows())
            paths << item(row)->text();
        QGuiApplication::clipboard()->setText(paths.join('\n'));
    });
    connect(m_copy_reason, &QAction::triggered, this, [this] {
        QStringList reasons;
        for (int row : selected_rows()) {
            const QString reason = item(row)->data(REASON_ROLE).toString();
            // A mixed selection is allowed: lines without a reason are left out, and the others
            // are copied as path and reason, one per line.
            if (!reason.isEmpty())
                reasons << item(row)->text() + "：" + reason;
        }
        QGuiApplication::clipboard()->setText(reasons.join('\n'));
    });
    // Carries no rows, because retrying concerns the marked lines of the whole list, whatever is
    // selected.
    connect(m_retry, &QAction::triggered, this, [this] { emit retry_requested(); });
    connect(m_remove, &QAction::triggered, this, [this] {
        const QList<int> rows = selected_rows();
        if (!rows.isEmpty())
            emit remove_requested(rows);
    });
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { update_actions(); });
    // A line's result, reason or retry mark can change while the selection stays the same, so data
    // changes refresh the actions too.
    connect(model(), &QAbstractItemModel::dataChanged, this, [this] { update_actions(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString result = item->data(RESULT_ROLE).toString();
        if (!result.isEmpty())
            emit open_requested(result);
    });
}

// Blocks only retrying and removing; opening, revealing and copying stay available.
void WorkList::set_read_only(bool read_only) {
    m_read_only = read_only;
    update_actions();
}

const QListWidgetItem* WorkList::single_selected() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Null for no selection as well as for several lines, so callers treat both alike.
    return selected.size() == 1 ? selected.front() : nullptr;
}

bool WorkList::has_retryable() const {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(RETRY_ROLE).toBool())
            return true;
    }
    return false;
}

void WorkList::update_actions() {
    const QListWidgetItem* one = single_selected();
    const bool has_result = one && !one->data(RESULT_ROLE).toString().isEmpty();
    bool has_reason = false;
    // One selected line with a reason is enough to enable copying reasons.
    for (const QListWidgetItem* selected : selectedItems())
        has_reason = has_reason || !selected->data(REASON_ROLE).toString().isEmpty();
    m_open->setEnabled(has_result);
    m_reveal->setEnabled(one != nullptr);
    m_copy_path->setEnabled(!selectedItems().isEmpty());
    m_copy_reason->setEnabled(has_reason);
    m_retry->setEnabled(!m_read_only && has_retryable());
    m_remove->setEnabled(!m_read_only && !selectedItems().isEmpty());
}

void WorkList::contextMenuEvent(QContextMenuEvent* event) {
    // Adding a line triggers neither refresh connected in the constructor, so the state is brought
    // up to date before the menu shows.
    update_actions();
    QMenu menu(this);
    menu.addActions({m_open, m_reveal, m_copy_path, m_copy_reason});
    menu.addSeparator();
    menu.addActions({m_retry, m_remove});
    // Emitted before exec(), which blocks until the menu closes. The menu lives on the stack, so
    // receivers must not keep the pointer.
    emit menu_shown(&menu);
    menu.exec(event->globalPos());
}

// An empty list says how files get into it; a drag of files over it
// outlines it.
void WorkList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // Opened after the base class has painted, so the hint and the outline lie on top of the
    // lines.
    QPainter painter(viewport());
    if (count() == 0) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(8, 4, -8, -4),
                         Qt::AlignCenter | Qt::TextWordWrap, EMPTY_HINT);
    }
    if (viewport()->property(DropTarget::DROP_HOVER).toBool()) {
        QPen pen(palette().color(QPalette::Highlight), 2, Qt::DashLine);
        painter.setPen(pen);
        // The 2 pixel pen is centred on the rectangle's edge, so the inset keeps it whole: a 100
        // by 50 viewport gets a rectangle at (1, 1) of 97 by 47.
        painter.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    }
}

QList<int> WorkList::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // The selection model may list rows in another order, such as 5 before 2. Sorting makes copied
    // text follow the list and gives remove_requested ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int WorkList::lines_height(int lines) const {
    // With a line spacing of 16, eight lines give 8 * 16 + 12 = 140 pixels.
    return lines * fontMetrics().lineSpacing() + 12;
}

QSize WorkList::sizeHint() const {
    return {QListWidget::sizeHint().width(), lines_height(8)};
}

QSize WorkList::minimumSizeHint() const {
    return {QListWidget::minimumSizeHint().width(), lines_height(MIN_LINES)};
}

} // namespace qiravox
