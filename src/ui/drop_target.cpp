/*
 * Filters a widget's drag and drop events so that the widget needs no subclass of its own.
 * Entering with URLs sets the hover property, leaving or dropping clears it, and a drop passes its
 * local paths to the handler. Drag events end here, while other events go on to the widget.
 */
#include "ui/drop_target.h"

#include "ui/path_text.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace qiravox {

namespace {

std::vector<std::string> local_files(const QMimeData* mime) {
    std::vector<std::string> items;
    if (mime == nullptr)
        return items;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            items.push_back(to_utf8(url.toLocalFile()));
    }
    return items;
}

} // namespace

DropTarget::DropTarget(QWidget* widget, DropHandler handler)
    : QObject(widget), m_handler(std::move(handler)) {}

void DropTarget::attach(QWidget* widget, DropHandler handler) {
    widget->setAcceptDrops(true);
    // The constructor makes the widget the filter's parent, so the filter is deleted with it and
    // needs no other owner.
    widget->installEventFilter(new DropTarget(widget, std::move(handler)));
}

// The hover property tells the widget's painting that files are over it.
void DropTarget::set_hover(QObject* watched, bool hover) {
    watched->setProperty(DROP_HOVER, hover);
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
        widget->update();
        if (widget->parentWidget())
            widget->parentWidget()->update();
    }
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Web links count as URLs too, so a drag can be accepted here and its drop still give the
        // handler an empty list.
        const bool files = drag->mimeData() != nullptr && drag->mimeData()->hasUrls();
        if (files)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Moves arrive repeatedly during a drag; setting the property on entry alone avoids a
        // repaint for each.
        if (event->type() == QEvent::DragEnter)
            set_hover(watched, files);
        return true;
    }
    case QEvent::DragLeave:
        set_hover(watched, false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        // Qt sends no DragLeave after a drop, so the highlight has to be cleared here, before the
        // handler runs.
        set_hover(watched, false);
        m_handler(local_files(drop->mimeData()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qiravox
